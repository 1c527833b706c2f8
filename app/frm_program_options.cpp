/*
 * Builds and runs the program options dialog: nine tabbed pages of controls that mirror the global
 * ProgramOptions, a few GlobalOptions and the log switch. The constructor builds each page, whose
 * builders keep widget pointers in members, and then FormShow loads every control from the stored
 * options. On Save, btnUpdateClick calls copyBack to write the controls back, recomputes the next
 * update check if its interval changed, and writes through the context's store before accepting.
 * Cancel rejects and leaves ProgramOptions as it was, but LogMode changes at once through the log
 * checkbox and the delete button. ShowProgramOptions opens the dialog modally and reports whether
 * it was accepted.
 */
#include "app/frm_program_options.h"

#include "app/color_selector.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "options/program_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using platform::IniColor;

namespace {

// Log location that btnUpdateClick uses for its scrobbling messages.
const QString kSaveLocation = QStringLiteral("frmProgramOptions.btnUpdate");
// Tooltip shared by the burn and copy filemask edits; hint() turns its carriage returns into line
// breaks.
const char* const kFilemaskHint =
    "%1 = Title\r%2 = Artist\r%3 = Album\r%4 = Track# (renumber)\r\rex: %1 - %2";
// Fixed client size, applied with setFixedSize in the constructor.
constexpr int kClientWidth = 596;
constexpr int kClientHeight = 389;
// Pixels the dialog is moved right and down from the main window's stored position; with MainLeft
// 100 and MainTop 80 it opens at 150, 130.
constexpr int kDialogOffset = 50;

// Maps the five TrackView size captions to point sizes. FormShow fills the size combo from it in
// this order, and the two lookup functions below convert in both directions.
const struct {
    const char* text;
    int size;
} kTrackViewSizes[] = {
    {"Smallest", 9}, {"Smaller", 10}, {"Medium", 12}, {"Larger", 16}, {"Largest", 20},
};

// The VCL's hints break lines with a lone carriage return.
QString hint(const char* text) { return QString::fromUtf8(text).replace(u'\r', u'\n'); }

// Sets a widget's object name and returns the same pointer, so creating, naming and assigning fit
// in one expression.
template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Wraps a layout in a titled group box; with a null parent, the box gets its parent when the
// caller adds it to a page layout.
QGroupBox* panel(const QString& title, QWidget* parent, QLayout* layout) {
    auto* box = new QGroupBox(title, parent);
    box->setLayout(layout);
    return box;
}

// Named spin box limited to minimum..maximum. QSpinBox clamps setValue to that range, so FormShow
// shows an out-of-range stored value at the nearest limit, and OK saves that limit back. For
// example, an IntroPlay length of 3 shows and saves as 5.
QSpinBox* spin(const char* name, int minimum, int maximum, QWidget* parent) {
    auto* box = named(new QSpinBox(parent), name);
    box->setRange(minimum, maximum);
    return box;
}

// The six buttons of the dialog that light up in magenta under the mouse.
QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* created = named(new QPushButton(caption, parent), name);
    created->setStyleSheet(QStringLiteral("QPushButton:hover { border: 2px solid magenta; }"));
    return created;
}

// Builds the font for a stored choice. The size is applied only when above zero, so a size of 0
// keeps the family's default size.
QFont fontOf(const TFrmProgramOptions::FontChoice& choice) {
    QFont font(choice.name);
    if (choice.size > 0) font.setPointSize(choice.size);
    font.setBold(choice.style.bold);
    font.setItalic(choice.style.italic);
    return font;
}

// A font list that keeps the stored name as it is, installed or not.
QComboBox* fontList(const char* name, QWidget* parent) {
    auto* list = named(new QComboBox(parent), name);
    // Editable with NoInsert: a typed family stays in the edit text, which copyBack reads through
    // currentText, but it is not added to the list.
    list->setEditable(true);
    list->addItems(QFontDatabase::families());
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    return list;
}

// Sets the edit text directly instead of selecting an item, so a stored family that is not
// installed still shows; the combo itself is drawn in that font.
void showFontName(QComboBox* list, const QString& name) {
    list->setEditText(name);
    list->setFont(QFont(name));
}

}  // namespace

// Returns the caption for a point size, or an empty string when the size is not in the table. For
// example, 12 gives "Medium", while 14 gives empty, which leaves the size combo unselected in
// FormShow.
QString TrackViewSizeText(int fontSize) {
    for (const auto& size : kTrackViewSizes)
        if (size.size == fontSize) return QString::fromLatin1(size.text);
    return {};
}

// Reverse lookup used when saving: an unknown or empty caption gives 0, so a size combo with
// nothing selected stores a TrackView size of 0.
int TrackViewSizeFromText(const QString& text) {
    for (const auto& size : kTrackViewSizes)
        if (text == QLatin1String(size.text)) return size.size;
    return 0;
}

// A font button with its preview label; the option's values are copied in and out.
struct TFrmProgramOptions::FontPreview {
    // Working copy of the option's font. chooseFont and the font color selector edit it, and
    // copyBack writes it to ProgramOptions only on Save.
    FontChoice choice;
    // showFont fills the preview label's background with this selector's current color.
    ColorSelector* background = nullptr;  // the page's
    ColorSelector* fontColor = nullptr;
    QLabel* label = nullptr;
};

// Builds every page and then loads the controls with FormShow. The three FontPreview objects are
// allocated on the heap before any page is built, so the lambdas in fontPanel can hold references
// to them for the dialog's lifetime. The context is taken by value and moved in.
TFrmProgramOptions::TFrmProgramOptions(OptionsPage page, ProgramOptionsContext context,
                                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      context_(std::move(context)),
      playlistFont_(std::make_unique<FontPreview>()),
      progressFont_(std::make_unique<FontPreview>()),
      textFont_(std::make_unique<FontPreview>()) {
    setObjectName(QStringLiteral("frmProgramOptions"));
    setWindowTitle(QStringLiteral("Program Options"));
    setFixedSize(kClientWidth, kClientHeight);
    // Font picker called by chooseFont. It returns nullopt when the user cancels, and chooseFont
    // then leaves the choice unchanged.
    askFont = [this](const QFont& current) -> std::optional<QFont> {
        bool ok = false;
        const QFont chosen =
            QFontDialog::getFont(&ok, current, this, {}, QFontDialog::ScalableFonts);
        if (!ok) return std::nullopt;
        return chosen;
    };
    // Template picker called by templatePanel: it opens in folder with file proposed and shows
    // only .xsl files. An empty result means the user cancelled.
    askTemplate = [this](const QString& caption, const QString& folder, const QString& file) {
        return QFileDialog::getOpenFileName(this, caption, QDir(folder).filePath(file),
                                            QStringLiteral("Xsl file (*.xsl)"));
    };
    // Folder picker called by the copy page; an empty result means the user cancelled.
    askFolder = [this](const QString& caption, const QString& folder) {
        return QFileDialog::getExistingDirectory(this, caption, folder);
    };

    pages = named(new QTabWidget(this), "pgOptions");
    // Nine captions in the fixed width: narrow tabs, no scrolling.
    pages->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: 4px 3px; } QTabBar::tab:selected { background: "
                       "palette(base); border-bottom: 2px solid palette(highlight); }"));
    pages->setUsesScrollButtons(false);
    // Tabs are added in the order of OptionsPage, because setCurrentIndex below uses the enum's
    // value as the tab index. Adding a tab anywhere but the end changes which page callers open.
    pages->addTab(generalPage(), QStringLiteral("General"));
    pages->addTab(playlistPage(), QStringLiteral("Playlist"));
    pages->addTab(progressPage(), QStringLiteral("Progress"));
    pages->addTab(trackViewPage(), QStringLiteral("TrackView"));
    pages->addTab(textPage(), QStringLiteral("Text"));
    pages->addTab(burnPage(), QStringLiteral("BurnPlaylist"));
    pages->addTab(copyPage(), QStringLiteral("CopyPlaylist"));
    pages->addTab(logPage(), QStringLiteral("Log Options"));
    pages->addTab(webUpdatePage(), QStringLiteral("WebUpdate"));
    pages->setCurrentIndex(int(page));

    auto* action = named(new QWidget(this), "paAction");
    auto* actionRow = new QHBoxLayout(action);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addStretch();
    btnUpdate = button(QStringLiteral("Save changes"), "btnUpdate", action);
    btnCancel = button(QStringLiteral("Cancel changes"), "btnCancel", action);
    actionRow->addWidget(btnUpdate);
    actionRow->addWidget(btnCancel);
    // Save runs btnUpdateClick, which accepts only after writing the options; Cancel rejects at
    // once and copies nothing back.
    connect(btnUpdate, &QPushButton::clicked, this, &TFrmProgramOptions::btnUpdateClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pages, 1);
    layout->addWidget(action);
    WriteToLog(QStringLiteral("frmProgramOptions.FormCreate"), QStringLiteral("Created"));
    // Runs only now, after every page has created the widgets that FormShow writes to.
    FormShow();
}

// Runs when the dialog is deleted, which ShowProgramOptions arranges by setting WA_DeleteOnClose.
TFrmProgramOptions::~TFrmProgramOptions() {
    WriteToLog(QStringLiteral("frmProgramOptions.FormClose"), QStringLiteral("Closed with caFree"));
}

QWidget* TFrmProgramOptions::generalPage() {
    auto* page = new QWidget;
    TProgramOptions& o = ProgramOptions;
    // Adds a checkbox bound to one bool in ProgramOptions. The pair stored in optionBoxes_ is what
    // FormShow reads from and copyBack writes to, so these boxes need no per-option code. The
    // pointer refers into the global options object.
    const auto box = [&](QLayout* layout, const char* name, const char* caption, bool& option) {
        auto* check = named(new QCheckBox(QString::fromUtf8(caption), page), name);
        layout->addWidget(check);
        optionBoxes_.append({check, &option});
        return check;
    };
    auto* play = new QVBoxLayout;
    box(play, "cbStartPlayAutomatically", "Start play automatically", o.StartPlayAutomatically);
    box(play, "cbStartInSystemTray", "Start in System Tray", o.StartInSystemTray);
    box(play, "cbBringToFrontWhenAdding", "Bring to front when adding", o.BringToFrontWhenAdding);
    box(play, "cbEnqueueInsert", "Enqueue inserts", o.EnqueueInsert);
    box(play, "cbUseReplayGain", "Use replay gain", o.UseReplayGain);
    box(play, "cbAlwaysUseTrackGain", "Always use Trackgain", o.AlwaysUseTrackGain);
    play->addStretch();

    auto* other = new QVBoxLayout;
    box(other, "cbShowPopUp", "Show balloonhints", o.ShowPopUp);
    box(other, "cbSaveWindowPositions", "Save window positions", o.SaveWindowPositions)
        ->setToolTip(hint("If this option is checked, window positions for the player will be "
                          "saved when the player closes.\rOtherwise, the player will start in "
                          "default positions."));
    box(other, "cbUseLastFmRules", "Use LastFm rules for playcount", o.UseLastFmRules)
        ->setToolTip(hint("Playcount is updated if the track has been played for at least half "
                          "its duration, or for 4 minutes (whichever occurs earlier.)\rIf this "
                          "option is checked, tracks less than 30 seconds are ignored."));
    box(other, "cbNoAlbumPlayCount", "Do not update AlbumPlayCount", o.NoAlbumPlayCount);
    // Kept as a member because btnUpdateClick compares it with the stored value before copyBack
    // overwrites that value.
    cbUseLastFmScrobbling =
        box(other, "cbUseLastFmScrobbling", "Use LastFm scrobbling", o.UseLastFmScrobbling);
    cbUseLastFmScrobbling->setToolTip(
        hint("Enables last.fm scrobbling.\rWhen you enable the first time, you will "
             "need to login to your last.fm account."));
    box(other, "cbPreventClipping", "Prevent clipping", o.PreventClipping)
        ->setToolTip(hint("The replay gain never lifts a track above its peak level."));
    auto* gains = new QHBoxLayout;
    auto* gainsCaption = new QLabel(QStringLiteral("Preamp/no tags (dB)"), page);
    gainsCaption->setToolTip(
        hint("Decibels added to the replay gain of tagged tracks, and the "
             "gain of tracks without replay gain tags."));
    gains->addWidget(gainsCaption);
    // Preamp comes first and the no-tag gain second, matching the order in the caption; both range
    // from -15 to 15.
    edReplayGainPreamp = spin("edReplayGainPreamp", -15, 15, page);
    edReplayGainDefault = spin("edReplayGainDefault", -15, 15, page);
    gains->addWidget(edReplayGainPreamp);
    gains->addWidget(edReplayGainDefault);
    other->addLayout(gains);
    box(other, "cbGaplessPlayback", "Gapless playback", o.GaplessPlayback)
        ->setToolTip(hint("The next track starts right after the last sound of the current "
                          "one, without a pause."));
    // Filled from ProgramOptions.SoundDevices in FormShow. Its tooltip repeats the chosen name, so
    // a name that the combo cuts off can still be read.
    cbSoundDevice = named(new QComboBox(page), "cbSoundDevice");
    other->addWidget(cbSoundDevice);
    auto* intro = new QHBoxLayout;
    intro->addWidget(new QLabel(QStringLiteral("IntroPlay start/length"), page));
    edIntroPlayStart = spin("edIntroPlayStart", 0, 99999, page);
    edIntroPlaySeconds = spin("edIntroPlaySeconds", 5, 60, page);
    intro->addWidget(edIntroPlayStart);
    intro->addWidget(edIntroPlaySeconds);
    other->addLayout(intro);
    paOtherOptions = panel(QStringLiteral("Other Options"), page, other);
    // StrongFocus lets the panel take the focus that the sound device handler moves away from the
    // combo after a choice.
    paOtherOptions->setFocusPolicy(Qt::StrongFocus);
    connect(cbSoundDevice, &QComboBox::activated, this, [this] {
        cbSoundDevice->setToolTip(cbSoundDevice->currentText());
        paOtherOptions->setFocus();
    });

    auto* explorer = new QVBoxLayout;
    box(explorer, "cbUseLastPosition", "Use last position of window", o.UseLastPosition);

    auto* left = new QVBoxLayout;
    left->addWidget(panel(QStringLiteral("Play Control"), page, play), 1);
    // The picker proposes QORsearch.xsl in the context's template folder.
    left->addWidget(templatePanel(QStringLiteral("Search Template"), edSearchTemplate,
                                  "edSearchTemplate", QStringLiteral("QORsearch.xsl")));
    left->addWidget(panel(QStringLiteral("CATraxx Explorer"), page, explorer));
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(paOtherOptions, 1);
    return page;
}

// Builds an edit with a "..." button that picks an .xsl file through askTemplate. The button's
// name swaps the edit's two-letter prefix for "btn", so edSearchTemplate gives btnSearchTemplate.
// Only the chosen file's name is stored, not its folder.
QWidget* TFrmProgramOptions::templatePanel(const QString& title, QLineEdit*& edit, const char* name,
                                           const QString& proposedFile) {
    auto* row = new QHBoxLayout;
    edit = named(new QLineEdit, name);
    auto* pick = named(new QPushButton(QStringLiteral("...")),
                       (QByteArray("btn") + QByteArray(name).mid(2)).constData());
    pick->setFixedWidth(32);
    row->addWidget(edit, 1);
    row->addWidget(pick);
    // The lambda captures a copy of the widget pointer, not the reference parameter.
    QLineEdit* target = edit;
    connect(pick, &QPushButton::clicked, this, [this, target, proposedFile] {
        const QString chosen =
            askTemplate(QStringLiteral("Select template"), context_.templateFolder, proposedFile);
        // A cancelled picker returns an empty string and leaves the edit unchanged.
        if (!chosen.isEmpty()) target->setText(QFileInfo(chosen).fileName());
    });
    return panel(title, nullptr, row);
}

// Builds a font button, a font color selector and a preview label for one FontPreview, and links
// the page's background selector so the preview repaints when the font or either color changes.
// The lambdas hold preview by reference, which stays valid because the dialog owns it through a
// unique_ptr.
QWidget* TFrmProgramOptions::fontPanel(FontPreview& preview, ColorSelector* background) {
    preview.background = background;
    auto* row = new QHBoxLayout;
    auto* font = new QPushButton(QStringLiteral("Font"));
    preview.fontColor = new ColorSelector;
    preview.fontColor->setToolTip(QStringLiteral("Font color"));
    preview.label = new QLabel;
    preview.label->setAutoFillBackground(true);
    preview.label->setMinimumHeight(40);
    preview.label->setAlignment(Qt::AlignCenter);
    row->addWidget(font);
    row->addWidget(preview.fontColor);
    row->addWidget(preview.label, 1);
    connect(font, &QPushButton::clicked, this, [this, &preview] { chooseFont(preview); });
    // A new font color goes into the working choice only; the option itself changes in copyBack.
    connect(preview.fontColor, &ColorSelector::colorChosen, this, [this, &preview](IniColor color) {
        preview.choice.color = color;
        showFont(preview);
    });
    // showFont reads the background color back from the selector, so the signal's value is not
    // needed here.
    connect(background, &ColorSelector::colorChosen, this, [this, &preview] { showFont(preview); });
    return panel(QStringLiteral("Font"), nullptr, row);
}

QWidget* TFrmProgramOptions::playlistPage() {
    auto* page = new QWidget;
    cbPlaylistColor = named(new ColorSelector(page), "cbPlaylistColor");
    auto* colour = new QVBoxLayout;
    colour->addWidget(cbPlaylistColor);
    auto* lines = new QFormLayout;
    // Line height and visible lines both range from 10 to 30.
    edPlaylistItemHeight = spin("edPlaylistItemHeight", 10, 30, page);
    edPlaylistItems = spin("edPlaylistItems", 10, 30, page);
    lines->addRow(QStringLiteral("Line height"), edPlaylistItemHeight);
    lines->addRow(QStringLiteral("Visible lines"), edPlaylistItems);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Background Color"), page, colour));
    layout->addWidget(fontPanel(*playlistFont_, cbPlaylistColor));
    layout->addWidget(panel(QStringLiteral("Lines"), page, lines));
    layout->addStretch();
    // The label can only be named after fontPanel has created it.
    playlistFont_->label->setObjectName(QStringLiteral("laPlaylistFont"));
    return page;
}

QWidget* TFrmProgramOptions::progressPage() {
    auto* page = new QWidget;
    // Builds one radio column. Each button's id in the group and its index in buttons equal its
    // caption's position, which is the stored option value; for example, "Remaining Time" is 2 and
    // is named rgTimeDisplay2.
    const auto radioGroup = [&](const char* name, QStringList captions,
                                QList<QRadioButton*>& buttons) {
        auto* column = new QVBoxLayout;
        auto* group = new QButtonGroup(page);
        for (int i = 0; i < captions.size(); ++i) {
            auto* radio = new QRadioButton(captions[i], page);
            radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
            group->addButton(radio, i);
            column->addWidget(radio);
            buttons.append(radio);
        }
        return column;
    };
    auto* time = radioGroup("rgTimeDisplay",
                            {QStringLiteral("% of Track Length"), QStringLiteral("Elapsed Time"),
                             QStringLiteral("Remaining Time")},
                            rgTimeDisplay);
    auto* look =
        radioGroup("rgDisplayType", {QStringLiteral("Triple Color"), QStringLiteral("Solid Color")},
                   rgDisplayType);
    cbProgressColor = named(new ColorSelector(page), "cbProgressColor");
    auto* colour = new QVBoxLayout;
    colour->addWidget(cbProgressColor);
    auto* top = new QHBoxLayout;
    top->addWidget(panel(QStringLiteral("Time Display"), page, time));
    top->addWidget(panel(QStringLiteral("Display Type"), page, look));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(panel(QStringLiteral("Background Color"), page, colour));
    layout->addWidget(fontPanel(*progressFont_, cbProgressColor));
    layout->addStretch();
    progressFont_->label->setObjectName(QStringLiteral("laProgressFont"));
    return page;
}

QWidget* TFrmProgramOptions::trackViewPage() {
    auto* page = new QWidget;
    auto* fonts = new QFormLayout;
    // Both family lists keep typed or missing names. The size combo stays empty until FormShow
    // fills it from kTrackViewSizes.
    cbFontNormalText = fontList("cbFontNormalText", page);
    cbFontPrefText = fontList("cbFontPrefText", page);
    cbTrackViewFontSize = named(new QComboBox(page), "cbTrackViewFontSize");
    fonts->addRow(QStringLiteral("Normal Text"), cbFontNormalText);
    fonts->addRow(QStringLiteral("Preformat Text"), cbFontPrefText);
    fonts->addRow(QStringLiteral("Size"), cbTrackViewFontSize);
    auto* colours = new QFormLayout;
    // Adds a named color selector as a labelled row in the Color panel.
    const auto selector = [&](const char* name, const char* caption) {
        auto* created = named(new ColorSelector(page), name);
        colours->addRow(QString::fromLatin1(caption), created);
        return created;
    };
    cbColorText = selector("cbColorText", "Text");
    cbColorBackground = selector("cbColorBackground", "Background");
    cbColorHyperlink = selector("cbColorHyperlink", "Hyperlink");
    cbColorActiveHyper = selector("cbColorActiveHyper", "Active hyperlink");
    auto* left = new QVBoxLayout;
    left->addWidget(panel(QStringLiteral("Font"), page, fonts));
    left->addWidget(templatePanel(QStringLiteral("Explorer Template"), edTrackViewTemplate,
                                  "edTrackViewTemplate", QStringLiteral("QORplayer.xsl")));
    left->addStretch();
    auto* layout = new QHBoxLayout(page);
    // The left column gets three parts of the width and the color panel two.
    layout->addLayout(left, 3);
    layout->addWidget(panel(QStringLiteral("Color"), page, colours), 2);
    return page;
}

QWidget* TFrmProgramOptions::textPage() {
    auto* page = new QWidget;
    cbTextColor = named(new ColorSelector(page), "cbTextColor");
    auto* colour = new QVBoxLayout;
    colour->addWidget(cbTextColor);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Background Color"), page, colour));
    layout->addWidget(fontPanel(*textFont_, cbTextColor));
    layout->addStretch();
    textFont_->label->setObjectName(QStringLiteral("laTextFont"));
    return page;
}

QWidget* TFrmProgramOptions::burnPage() {
    auto* page = new QWidget;
    edBurnFilemask = named(new QLineEdit(page), "edBurnFilemask");
    edBurnFilemask->setToolTip(hint(kFilemaskHint));
    cbDrives = named(new QComboBox(page), "cbDrives");
    auto* mask = new QVBoxLayout;
    mask->addWidget(edBurnFilemask);
    auto* drive = new QVBoxLayout;
    drive->addWidget(cbDrives);
    // The tooltip repeats the picked drive text, in the same way as for the sound device.
    connect(cbDrives, &QComboBox::activated, this,
            [this] { cbDrives->setToolTip(cbDrives->currentText()); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Filemask"), page, mask));
    layout->addWidget(panel(QStringLiteral("Default device"), page, drive));
    layout->addStretch();
    return page;
}

QWidget* TFrmProgramOptions::copyPage() {
    auto* page = new QWidget;
    laCopyFolder = named(new QLabel(page), "laCopyFolder");
    // Plain text, so a folder path is always shown literally and never read as rich text.
    laCopyFolder->setTextFormat(Qt::PlainText);
    auto* change = named(new QPushButton(QStringLiteral("Change"), page), "btnCopyFolder");
    // The folder dialog starts at the folder shown; cancelling returns an empty string and keeps
    // it.
    connect(change, &QPushButton::clicked, this, [this] {
        const QString chosen =
            askFolder(QStringLiteral("Select default folder"), laCopyFolder->text());
        if (!chosen.isEmpty()) laCopyFolder->setText(chosen);
    });
    auto* folder = new QHBoxLayout;
    folder->addWidget(laCopyFolder, 1);
    folder->addWidget(change);
    edCopyFilemask = named(new QLineEdit(page), "edCopyFilemask");
    edCopyFilemask->setToolTip(hint(kFilemaskHint));
    auto* mask = new QVBoxLayout;
    mask->addWidget(edCopyFilemask);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Default destination folder"), page, folder));
    layout->addWidget(panel(QStringLiteral("Filemask"), page, mask));
    layout->addStretch();
    return page;
}

QWidget* TFrmProgramOptions::logPage() {
    auto* page = new QWidget;
    // These controls change the global LogMode and the log file at once, not on Save, so Cancel
    // does not undo them.
    cbLogMode = named(new QCheckBox(QStringLiteral("On/Off"), page), "cbLogMode");
    btnViewLog = button(QStringLiteral("View log"), "btnViewLog", page);
    btnDeleteLog = button(QStringLiteral("Delete log"), "btnDeleteLog", page);
    connect(cbLogMode, &QCheckBox::clicked, this, &TFrmProgramOptions::cbLogModeClick);
    connect(btnViewLog, &QPushButton::clicked, this, &TFrmProgramOptions::btnViewLogClick);
    connect(btnDeleteLog, &QPushButton::clicked, this, &TFrmProgramOptions::btnDeleteLogClick);
    auto* row = new QHBoxLayout;
    row->addWidget(cbLogMode);
    row->addWidget(btnViewLog);
    row->addWidget(btnDeleteLog);
    row->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Program Log (for debugging)"), page, row));
    layout->addStretch();
    return page;
}

QWidget* TFrmProgramOptions::webUpdatePage() {
    auto* page = new QWidget;
    // The caption is set in FormShow, where it includes the next check date.
    cbCheckUpdates = named(new QCheckBox(page), "cbCheckUpdates");
    // Interval of 1 to 365 days; btnUpdateClick recomputes the next check only when this value
    // changes.
    edCheckDays = spin("edCheckDays", 1, 365, page);
    cbDontTell =
        named(new QCheckBox(QStringLiteral("Don't tell me if no update is available"), page),
              "cbDontTell");
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(QStringLiteral("Every # days"), page));
    days->addWidget(edCheckDays);
    days->addStretch();
    auto* automatic = new QVBoxLayout;
    automatic->addWidget(cbCheckUpdates);
    automatic->addLayout(days);
    automatic->addWidget(cbDontTell);
    auto* notes = button(QStringLiteral("View releasenotes"), "btnViewReleaseNotes", page);
    auto* now = button(QStringLiteral("Check now"), "btnCheckNow", page);
    // Both manual actions are optional callbacks in the context; when one is empty, its button
    // does nothing.
    connect(notes, &QPushButton::clicked, this, [this] {
        if (context_.viewReleaseNotes) context_.viewReleaseNotes();
    });
    connect(now, &QPushButton::clicked, this, [this] {
        if (context_.checkNow) context_.checkNow();
    });
    auto* manual = new QHBoxLayout;
    manual->addWidget(notes);
    manual->addWidget(now);
    manual->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(panel(QStringLiteral("Automatic check"), page, automatic));
    layout->addWidget(panel(QStringLiteral("Manual check"), page, manual));
    layout->addStretch();
    return page;
}

// Copies the global options into every control. It appends items to the sound device, drive and
// size combos, so it runs once, from the constructor, after all pages exist.
void TFrmProgramOptions::FormShow() {
    const TProgramOptions& o = ProgramOptions;
    for (const auto& [box, option] : optionBoxes_) box->setChecked(*option);
    edIntroPlayStart->setValue(o.IntroPlayStart);
    edIntroPlaySeconds->setValue(o.IntroPlaySeconds);
    edReplayGainPreamp->setValue(o.ReplayGainPreamp);
    edReplayGainDefault->setValue(o.ReplayGainDefault);
    edSearchTemplate->setText(o.SearchTemplate);

    cbSoundDevice->addItems(o.SoundDevices);
    // deviceInUse is treated as counting from 1: 1 selects the first listed device, and 0 gives
    // index -1, which means no selection. copyBack then keeps the stored device name.
    cbSoundDevice->setCurrentIndex(context_.deviceInUse - 1);
    cbSoundDevice->setToolTip(cbSoundDevice->currentText());

    cbPlaylistColor->setColor(o.PlaylistColor);
    edPlaylistItemHeight->setValue(o.PlaylistItemHeight);
    edPlaylistItems->setValue(o.PlaylistItems);
    // The background selectors and working choices are all set before the showFont loop below,
    // because showFont paints each preview from both.
    playlistFont_->choice = {o.PlaylistFontName, o.PlaylistFontSize, o.PlaylistFontColor,
                             o.PlaylistFontStyle};
    // QList::value returns nullptr for an index outside the list, so a stored value of 3 checks no
    // time-display button; copyBack then keeps the old value.
    if (QAbstractButton* time = rgTimeDisplay.value(o.ProgressTimeDisplay)) time->setChecked(true);
    if (QAbstractButton* look = rgDisplayType.value(o.ProgressDisplayType)) look->setChecked(true);
    cbProgressColor->setColor(o.ProgressColor);
    progressFont_->choice = {o.ProgressFontName, o.ProgressFontSize, o.ProgressFontColor,
                             o.ProgressFontStyle};
    cbTextColor->setColor(o.TextColor);
    textFont_->choice = {o.TextFontName, o.TextFontSize, o.TextFontColor, o.TextFontStyle};
    for (FontPreview* preview : {playlistFont_.get(), progressFont_.get(), textFont_.get()})
        showFont(*preview);

    for (const auto& size : kTrackViewSizes)
        cbTrackViewFontSize->addItem(QString::fromLatin1(size.text));
    showFontName(cbFontNormalText, o.TrackViewFontNormalText);
    showFontName(cbFontPrefText, o.TrackViewFontPrefText);
    // findText of an empty caption finds nothing, so a size missing from the table leaves no item
    // selected.
    cbTrackViewFontSize->setCurrentIndex(
        cbTrackViewFontSize->findText(TrackViewSizeText(o.TrackViewFontSize)));
    edTrackViewTemplate->setText(o.TrackViewTemplate);
    cbColorText->setColor(o.TrackViewColorText);
    cbColorBackground->setColor(o.TrackViewColorBackground);
    cbColorHyperlink->setColor(o.TrackViewColorHyperlink);
    cbColorActiveHyper->setColor(o.TrackViewColorActiveHyper);

    edBurnFilemask->setText(o.BurnPlaylistFilemask);
    // Each entry shows the field that GetField extracts from the comma-separated device name.
    for (const QString& device : context_.burnDeviceNames)
        cbDrives->addItem(GetField(device, QStringLiteral(","), 2, false));
    // The combo starts unselected, then selects the last item whose text begins with the stored
    // device character. For example, a stored 'E' with items starting with D and E selects index
    // 1. With no match the index stays -1, and copyBack then stores a null character.
    cbDrives->setCurrentIndex(-1);
    for (int i = 0; i < cbDrives->count(); ++i)
        if (cbDrives->itemText(i).startsWith(o.BurnPlaylistDevice)) cbDrives->setCurrentIndex(i);
    cbDrives->setToolTip(cbDrives->currentText());
    laCopyFolder->setText(o.CopyPlaylistFolder);
    edCopyFilemask->setText(o.CopyPlaylistFilemask);

    cbLogMode->setChecked(LogMode);
    showLogButtons();
    // The caption shows the next check date in the system's short format.
    cbCheckUpdates->setText(QStringLiteral("Check for updates (") +
                            QLocale::system().toString(o.NextCheck.date(), QLocale::ShortFormat) +
                            QStringLiteral(")"));
    cbCheckUpdates->setChecked(o.CheckUpdates);
    edCheckDays->setValue(o.CheckDays);
    cbDontTell->setChecked(GlobalOptions.DontTell);

    move(GlobalOptions.MainLeft + kDialogOffset, GlobalOptions.MainTop + kDialogOffset);
    btnCancel->setFocus();
}

// Repaints one preview. The label shows the family name in the chosen font, with the font color as
// its text color and the page selector's current color as its background. The font color selector
// is also set to match the working choice.
void TFrmProgramOptions::showFont(FontPreview& preview) {
    QLabel* label = preview.label;
    label->setText(preview.choice.name);
    label->setFont(fontOf(preview.choice));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, preview.choice.color.rgb());
    colours.setColor(QPalette::Window, preview.background->color().rgb());
    label->setPalette(colours);
    preview.fontColor->setColor(preview.choice.color);
}

// Opens askFont on the current choice. Unless the user cancels, it takes the family, point size,
// bold and italic from the result and leaves the color as it was.
void TFrmProgramOptions::chooseFont(FontPreview& preview) {
    const std::optional<QFont> chosen = askFont(fontOf(preview.choice));
    if (!chosen) return;
    preview.choice.name = chosen->family();
    // pointSize is -1 for a font defined in pixels, and fontOf then ignores it.
    preview.choice.size = chosen->pointSize();
    preview.choice.style = {chosen->bold(), chosen->italic()};
    showFont(preview);
}

// Applies at once to the global LogMode and to the two log buttons.
void TFrmProgramOptions::cbLogModeClick() {
    LogMode = cbLogMode->isChecked();
    showLogButtons();
}

// Viewing and deleting are enabled only while logging is on.
void TFrmProgramOptions::showLogButtons() {
    btnViewLog->setEnabled(LogMode);
    btnDeleteLog->setEnabled(LogMode);
}

void TFrmProgramOptions::btnViewLogClick() {
    // A missing file is reported as empty instead of being opened.
    if (!QFileInfo::exists(APPinformation.LogFilename)) {
        ShowSMD(3, 0, QStringLiteral("OK"), {}, QStringLiteral("The logfile is empty!"), {});
        return;
    }
    QString error;
    // ShellOpen fills error on failure, and that text is shown as the message's second line.
    if (!ShellOpen(QStringLiteral("open"), APPinformation.LogFilename, error))
        ShowSMD(3, 0, QStringLiteral("OK"), {}, QStringLiteral("Problem opening logfile!"), error);
}

void TFrmProgramOptions::btnDeleteLogClick() {
    // Continues only when ShowSMD returns true for the Yes/No question.
    if (!ShowSMD(2, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                 QStringLiteral("The logfile will be deleted and LogMode will be reset."),
                 QStringLiteral("Is this what you want?")))
        return;
    // After deleting, logging is switched off both globally and in the checkbox, and the buttons
    // are disabled to match.
    DeleteFileShell(APPinformation.LogFilename);
    LogMode = false;
    cbLogMode->setChecked(false);
    showLogButtons();
}

// Saves in a fixed order. The scrobbling check and the old CheckDays are read before copyBack
// overwrites ProgramOptions, then the next update date is recomputed, and the store is written
// last before the dialog accepts.
void TFrmProgramOptions::btnUpdateClick() {
    const bool scrobblingNow = cbUseLastFmScrobbling->isChecked();
    // ProgramOptions still holds the old value here, because copyBack has not yet run.
    if (scrobblingNow == ProgramOptions.UseLastFmScrobbling) {
        WriteToLog(kSaveLocation, QStringLiteral("LastFmScrobbling not changed"));
    } else {
        WriteToLog(kSaveLocation, QStringLiteral("LastFmScrobbling changed"));
        if (scrobblingNow) WriteToLog(kSaveLocation, QStringLiteral("LastFmScrobbling enabled"));
    }
    const int checkDays = ProgramOptions.CheckDays;
    copyBack();
    // Only a changed interval resets the next check, counted from the start of today. For example,
    // if 7 changes to 14, the next check becomes today plus 14 days at midnight; an unchanged
    // interval keeps the existing date.
    if (ProgramOptions.CheckDays != checkDays)
        ProgramOptions.NextCheck =
            QDate::currentDate().addDays(ProgramOptions.CheckDays).startOfDay();
    // Without a store, the options change in memory only, and the dialog still accepts.
    if (context_.store) WriteOptionsOnOK(*context_.store, CATinformation.DBname);
    accept();
}

// Writes every control back to ProgramOptions and DontTell to GlobalOptions. Apart from NextCheck
// in btnUpdateClick, it is the only place where the dialog changes these options.
void TFrmProgramOptions::copyBack() {
    TProgramOptions& o = ProgramOptions;
    for (const auto& [box, option] : optionBoxes_) *option = box->isChecked();
    o.IntroPlayStart = edIntroPlayStart->value();
    o.IntroPlaySeconds = edIntroPlaySeconds->value();
    o.ReplayGainPreamp = edReplayGainPreamp->value();
    o.ReplayGainDefault = edReplayGainDefault->value();
    o.SearchTemplate = edSearchTemplate->text();
    // With nothing selected, the stored device name is kept.
    if (cbSoundDevice->currentIndex() >= 0) o.SoundDeviceName = cbSoundDevice->currentText();

    o.PlaylistColor = cbPlaylistColor->color();
    const FontChoice& playlist = playlistFont_->choice;
    o.PlaylistFontName = playlist.name;
    o.PlaylistFontSize = playlist.size;
    o.PlaylistFontColor = playlist.color;
    o.PlaylistFontStyle = playlist.style;
    o.PlaylistItemHeight = edPlaylistItemHeight->value();
    o.PlaylistItems = edPlaylistItems->value();

    // The index of the last checked button wins; if none is checked, the option keeps its value.
    for (int i = 0; i < rgTimeDisplay.size(); ++i)
        if (rgTimeDisplay[i]->isChecked()) o.ProgressTimeDisplay = i;
    for (int i = 0; i < rgDisplayType.size(); ++i)
        if (rgDisplayType[i]->isChecked()) o.ProgressDisplayType = i;
    o.ProgressColor = cbProgressColor->color();
    const FontChoice& progress = progressFont_->choice;
    o.ProgressFontName = progress.name;
    o.ProgressFontSize = progress.size;
    o.ProgressFontColor = progress.color;
    o.ProgressFontStyle = progress.style;

    o.TrackViewFontNormalText = cbFontNormalText->currentText();
    o.TrackViewFontPrefText = cbFontPrefText->currentText();
    // An unselected size gives 0 through TrackViewSizeFromText.
    o.TrackViewFontSize = TrackViewSizeFromText(cbTrackViewFontSize->currentText());
    o.TrackViewTemplate = edTrackViewTemplate->text();
    o.TrackViewColorText = cbColorText->color();
    o.TrackViewColorBackground = cbColorBackground->color();
    o.TrackViewColorHyperlink = cbColorHyperlink->color();
    o.TrackViewColorActiveHyper = cbColorActiveHyper->color();

    o.TextColor = cbTextColor->color();
    const FontChoice& text = textFont_->choice;
    o.TextFontName = text.name;
    o.TextFontSize = text.size;
    o.TextFontColor = text.color;
    o.TextFontStyle = text.style;

    o.BurnPlaylistFilemask = edBurnFilemask->text();
    // Stores only the first character of the drive text, which FormShow matches as a prefix. If
    // nothing is selected or the text is empty, it stores a null QChar.
    o.BurnPlaylistDevice = cbDrives->currentIndex() < 0 || cbDrives->currentText().isEmpty()
                               ? QChar()
                               : cbDrives->currentText().front();
    o.CopyPlaylistFolder = laCopyFolder->text();
    o.CopyPlaylistFilemask = edCopyFilemask->text();
    o.CheckUpdates = cbCheckUpdates->isChecked();
    o.CheckDays = edCheckDays->value();
    GlobalOptions.DontTell = cbDontTell->isChecked();
}

// Opens the dialog modally and returns true only when it closed through Save. WA_DeleteOnClose
// makes the dialog delete itself once closed, so the pointer is not used after exec.
bool ShowProgramOptions(OptionsPage page, const ProgramOptionsContext& context, QWidget* parent) {
    auto* dialog = new TFrmProgramOptions(page, context, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog->exec() == QDialog::Accepted;
}
