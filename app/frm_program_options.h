#pragma once

#include "platform/ini_store.h"

#include <functional>
#include <optional>

#include <QDate>
#include <QDialog>
#include <QFont>

class ColorSelector;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// What the options dialog shows beside the option records, and what it starts.
struct ProgramOptionsContext {
    platform::IniStore* store = nullptr;  // written by "Save changes"
    int deviceInUse = 1;                  // number of the output device in use, from 1
    QString templateFolder;               // where the template pickers open
    // The burner's drives as the burning component names them: comma-separated fields, the
    // second shown ("E: Writer"). Empty while no burner is there.
    QStringList burnDeviceNames;
    std::function<void()> checkNow;          // the update check
    std::function<void()> viewReleaseNotes;  // the release-notes window
};

// The page indexes, as the callers open them.
enum class OptionsPage {
    General = 0,
    Playlist,
    Progress,
    TrackView,
    Text,
    BurnPlaylist,
    CopyPlaylist,
    LogOptions,
    WebUpdate,
};

// The TrackView "Size" texts and the font sizes they stand for.
QString TrackViewSizeText(int fontSize);
int TrackViewSizeFromText(const QString& text);

// The options dialog: edits copies of ProgramOptions, GlobalOptions.DontTell and LogMode in
// its controls; "Save changes" copies them back and writes the store; "Cancel changes",
// Escape and the close box change nothing (but an "On/Off" toggle of the log has already
// taken effect). Each control's object name is its name below.
class TFrmProgramOptions : public QDialog {
    Q_OBJECT

public:
    TFrmProgramOptions(OptionsPage page, ProgramOptionsContext context, QWidget* parent = nullptr);
    ~TFrmProgramOptions() override;

    // The questions a person answers; dialogs unless a test says otherwise. Nothing when
    // cancelled.
    std::function<std::optional<QFont>(const QFont& current)> askFont;
    std::function<QString(const QString& caption, const QString& folder, const QString& file)>
        askTemplate;
    std::function<QString(const QString& caption, const QString& folder)> askFolder;

    // The preview of a font: its text is the font's name, drawn in it on the page's
    // background colour.
    struct FontChoice {
        QString name;
        int size = 0;
        platform::IniColor color;
        platform::FontStyle style;
    };

    QTabWidget* pages = nullptr;
    QPushButton* btnUpdate = nullptr;  // "Save changes"
    QPushButton* btnCancel = nullptr;  // "Cancel changes"

private:
    struct FontPreview;

    QWidget* generalPage();
    QWidget* playlistPage();
    QWidget* progressPage();
    QWidget* trackViewPage();
    QWidget* textPage();
    QWidget* burnPage();
    QWidget* copyPage();
    QWidget* logPage();
    QWidget* webUpdatePage();
    QWidget* fontPanel(FontPreview& preview, ColorSelector* background);
    QWidget* templatePanel(const QString& title, QLineEdit*& edit, const char* name,
                           const QString& proposedFile);

    void FormShow();
    void showFont(FontPreview& preview);
    void chooseFont(FontPreview& preview);
    void cbLogModeClick();
    void btnViewLogClick();
    void btnDeleteLogClick();
    void showLogButtons();
    void btnUpdateClick();
    void copyBack();

    ProgramOptionsContext context_;
    std::unique_ptr<FontPreview> playlistFont_;
    std::unique_ptr<FontPreview> progressFont_;
    std::unique_ptr<FontPreview> textFont_;
    // The check boxes of Booleans, with the option each edits.
    QList<QPair<QCheckBox*, bool*>> optionBoxes_;

    QCheckBox* cbUseLastFmScrobbling = nullptr;
    QComboBox* cbSoundDevice = nullptr;
    QGroupBox* paOtherOptions = nullptr;
    QSpinBox* edIntroPlayStart = nullptr;
    QSpinBox* edIntroPlaySeconds = nullptr;
    QSpinBox* edReplayGainPreamp = nullptr;
    QSpinBox* edReplayGainDefault = nullptr;
    QLineEdit* edSearchTemplate = nullptr;
    ColorSelector* cbPlaylistColor = nullptr;
    QSpinBox* edPlaylistItemHeight = nullptr;
    QSpinBox* edPlaylistItems = nullptr;
    QList<QRadioButton*> rgTimeDisplay;
    QList<QRadioButton*> rgDisplayType;
    ColorSelector* cbProgressColor = nullptr;
    QComboBox* cbFontNormalText = nullptr;
    QComboBox* cbFontPrefText = nullptr;
    QComboBox* cbTrackViewFontSize = nullptr;
    QLineEdit* edTrackViewTemplate = nullptr;
    ColorSelector* cbColorText = nullptr;
    ColorSelector* cbColorBackground = nullptr;
    ColorSelector* cbColorHyperlink = nullptr;
    ColorSelector* cbColorActiveHyper = nullptr;
    ColorSelector* cbTextColor = nullptr;
    QLineEdit* edBurnFilemask = nullptr;
    QComboBox* cbDrives = nullptr;
    QLabel* laCopyFolder = nullptr;
    QLineEdit* edCopyFilemask = nullptr;
    QCheckBox* cbLogMode = nullptr;
    QPushButton* btnViewLog = nullptr;
    QPushButton* btnDeleteLog = nullptr;
    QCheckBox* cbCheckUpdates = nullptr;
    QSpinBox* edCheckDays = nullptr;
    QCheckBox* cbDontTell = nullptr;
};

// Opens the dialog modally on page at the caller's place; true when the options were saved.
bool ShowProgramOptions(OptionsPage page, const ProgramOptionsContext& context, QWidget* parent);
