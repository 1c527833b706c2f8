/*
 * Builds the player's two toolbar rows and redraws them from a PlayerController's state. The
 * constructor stacks firstRow (the play controls, the toggles, the audio label with its logo, and
 * the tool buttons) above secondRow (the status labels, progress bar, volume slider and mute
 * button). Each row is a fixed-height strip packed to the left. showPlayer copies the controller's
 * PlayerDisplay texts, enabled states and toggle flags onto the widgets each time it is called.
 * SetPlayerOptions, SetProgressOptions and SetTextOptions apply ProgramOptions to widths,
 * visibility, colours and fonts. The volume slider is written with its signals blocked, so only
 * the user's moves reach the controller.
 */
#include "app/player_toolbars.h"

#include "app/player_controller.h"
#include "app/shared_files.h"
#include "app/track_progress_bar.h"
#include "options/program_options.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each row's fixed height; the progress bar is made 8 pixels shorter so it fits inside its row.
constexpr int kRowHeight = 31;  // the two rows are 62 pixels in all
constexpr int kButtonSize = 28;
constexpr int kStatusLabelWidth = 60;
constexpr int kSeparatorWidth = 6;  // a label and its separator: 66 pixels
constexpr int kBarWidth = 200;
// When the elapsed time is drawn inside the bar, the bar takes over the hidden laElapsed label and
// its separator: 200 + 60 + 6 = 266 pixels, so the second row keeps its total width.
constexpr int kBarWidthWithoutElapsed = kBarWidth + kStatusLabelWidth + kSeparatorWidth;
constexpr int kAudioLabelWidth = 215;
// Hiding the logo widens the audio label by 80 pixels (295 - 215), which covers the logo's 78.
constexpr int kAudioLabelWidthWithoutLogo = 295;
constexpr int kLastFmLogoWidth = 78;
constexpr int kVolumeWidth = 140;

const QString kPlayStatusHint = QStringLiteral("Play Status");
const QString kPauseHint = QStringLiteral("Pause play (ALT P)");
const QString kPauseIcon = QStringLiteral("media-playback-pause");
const QString kResumeIcon = QStringLiteral("media-playback-start");

// A flat, auto-raised tool button of fixed size with a 20-pixel icon; the parent widget owns it
// through Qt's object tree.
QToolButton* button(QWidget* parent, const char* name, const char* icon, const QString& hint) {
    auto* created = new QToolButton(parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setIcon(PlayerIcon(QString::fromLatin1(icon)));
    created->setIconSize(QSize(20, 20));
    created->setFixedSize(kButtonSize, kButtonSize);
    created->setAutoRaise(true);
    created->setToolTip(hint);
    return created;
}

// Checkable variant of button; showPlayer sets its checked state from the controller's flags
// rather than relying on the user's clicks.
QToolButton* toggle(QWidget* parent, const char* name, const char* icon, const QString& hint) {
    QToolButton* created = button(parent, name, icon, hint);
    created->setCheckable(true);
    return created;
}

// A fixed-width, centred status label with the Play Status tooltip.
QLabel* statusLabel(QWidget* parent, const char* name) {
    auto* created = new QLabel(parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setFixedWidth(kStatusLabelWidth);
    created->setAlignment(Qt::AlignCenter);
    created->setToolTip(kPlayStatusHint);
    // QLabel paints its QPalette::Window fill only with auto-fill on; without it the progress
    // colour set by paint would not show behind the text.
    created->setAutoFillBackground(true);
    return created;
}

QWidget* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(kSeparatorWidth);
    return line;
}

// No margins or spacing; the trailing stretch keeps the widgets packed left at their fixed sizes
// instead of spreading them across the row.
QHBoxLayout* rowLayout(QWidget* row, const QList<QWidget*>& widgets) {
    row->setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    layout->addStretch();
    return layout;
}

QFont optionFont(const QString& name, int pointSize, platform::FontStyle style) {
    QFont font(name);
    // A size of zero or below keeps the font's default point size.
    if (pointSize > 0) font.setPointSize(pointSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

// A widget's fill, text colour and font.
void paint(QWidget* widget, const QColor& fill, const QColor& text, const QFont& font) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setFont(font);
}

}  // namespace

PlayerToolbars::PlayerToolbars(QWidget* parent) : QWidget(parent) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(firstRow());
    rows->addWidget(secondRow());
    // These five buttons start disabled, and nothing in these toolbars enables them again.
    for (QToolButton* later : {btnAudioInfo, btnPlayerOptions, btnHelp, btnAbout, btnVisualize})
        later->setEnabled(false);
}

QWidget* PlayerToolbars::firstRow() {
    auto* row = new QWidget(this);
    btnPlayAll = button(row, "btnPlayAll", "media-playback-start",
                        QStringLiteral("Play from selected track to the end of playlist (CTRL P)"));
    btnPausePlay = button(row, "btnPausePlay", "media-playback-pause", kPauseHint);
    btnStopPlay =
        button(row, "btnStopPlay", "media-playback-stop", QStringLiteral("Stop Play (ALT S)"));
    btnPlayprev = button(row, "btnPlayprev", "media-skip-backward",
                         QStringLiteral("Play previous track (ALT B)"));
    btnPlayNext =
        button(row, "btnPlayNext", "media-skip-forward", QStringLiteral("Play next track (ALT F)"));
    btnShuffle = button(row, "btnShuffle", "media-playlist-shuffle",
                        QStringLiteral("Shuffle playlist (CTRL S)"));
    btnContinue =
        toggle(row, "btnContinue", "media-playlist-repeat", QStringLiteral("Continuous Play"));
    btnRepeat = toggle(row, "btnRepeat", "media-playlist-repeat-song",
                       QStringLiteral("Repeat play of current track"));
    btnIntroPlay =
        toggle(row, "btnIntroPlay", "media-seek-forward", QStringLiteral("Use Intro Play"));
    laAudioInf2 = new QLabel(row);
    laAudioInf2->setObjectName(QStringLiteral("laAudioInf2"));
    laAudioInf2->setTextFormat(Qt::RichText);
    laAudioInf2->setAutoFillBackground(true);
    imgLastFm = new QLabel(row);
    imgLastFm->setObjectName(QStringLiteral("imgLastFm"));
    imgLastFm->setFixedWidth(kLastFmLogoWidth);
    imgLastFm->setAlignment(Qt::AlignCenter);
    imgLastFm->setPixmap(QPixmap(PicturePath(QStringLiteral("lastfm.png"))));
    btnAudioInfo =
        button(row, "btnAudioInfo", "dialog-information", QStringLiteral("Show audio information"));
    btnSearch = button(row, "btnSearch", "edit-find", QStringLiteral("Search for Music"));
    btnPlayerOptions = button(row, "btnPlayerOptions", "preferences-system",
                              QStringLiteral("Player Options (ALT O)"));
    btnHelp =
        button(row, "btnHelp", "help-browser", QStringLiteral("Get help from QOR's website."));
    btnAbout = button(row, "btnAbout", "help-about", QStringLiteral("About (ALT A)"));
    btnExit = button(row, "btnExit", "application-exit", QStringLiteral("Exit program"));
    // The order of this list is the left-to-right order on screen; each separator(row) call makes
    // its own line widget.
    rowLayout(row, {btnPlayAll,     btnPausePlay,     btnStopPlay, btnPlayprev,  btnPlayNext,
                    separator(row), btnShuffle,       btnContinue, btnRepeat,    btnIntroPlay,
                    separator(row), laAudioInf2,      imgLastFm,   btnAudioInfo, separator(row),
                    btnSearch,      btnPlayerOptions, btnHelp,     btnAbout,     btnExit});
    return row;
}

QWidget* PlayerToolbars::secondRow() {
    auto* row = new QWidget(this);
    laPlayStatus = statusLabel(row, "laPlayStatus");
    laPlayStatus->setText(QStringLiteral("Stopped"));
    laElapsed = statusLabel(row, "laElapsed");
    // Kept as a member, unlike the other separators, so SetProgressOptions can hide it together
    // with laElapsed.
    sepElapsed = separator(row);
    barTrackPos = new TrackProgressBar(row);
    barTrackPos->setObjectName(QStringLiteral("barTrackPos"));
    barTrackPos->setFixedSize(kBarWidth, kRowHeight - 8);
    barTrackPos->setToolTip(
        QStringLiteral("Play Progress\nClick to seek\nRight click for options"));
    laTrackLength = statusLabel(row, "laTrackLength");
    laTracksInPlaylist = statusLabel(row, "laTracksInPlaylist");
    laTotalTime = statusLabel(row, "laTotalTime");
    tbVolume = new QSlider(Qt::Horizontal, row);
    tbVolume->setObjectName(QStringLiteral("tbVolume"));
    tbVolume->setRange(0, 100);
    tbVolume->setFixedWidth(kVolumeWidth);
    btnMute = button(row, "btnMute", "audio-volume-high", QStringLiteral("Mute speakers (ALT M)"));
    btnVisualize = button(row, "btnVisualize", "view-media-visualization",
                          QStringLiteral("Show Spectrum Visualization"));
    rowLayout(row,
              {laPlayStatus, separator(row), laElapsed, sepElapsed, barTrackPos, separator(row),
               laTrackLength, separator(row), laTracksInPlaylist, separator(row), laTotalTime,
               separator(row), tbVolume, separator(row), btnMute, btnVisualize});
    return row;
}

void PlayerToolbars::showPlayer(const PlayerController& player) {
    const PlayerDisplay& shown = player.display();
    btnPlayAll->setEnabled(shown.PlayAllEnabled);
    btnShuffle->setEnabled(shown.ShuffleEnabled);
    btnStopPlay->setEnabled(shown.StopEnabled);
    btnPausePlay->setEnabled(shown.PauseEnabled);
    btnPlayNext->setEnabled(shown.NextEnabled);
    btnPlayprev->setEnabled(shown.PreviousEnabled);
    btnContinue->setChecked(player.ContinueOn);
    btnRepeat->setChecked(player.RepeatOn);
    btnIntroPlay->setChecked(player.IntroOn);
    // The pause button's icon follows the status text: only the exact text "Paused" switches it to
    // the resume icon, while its tooltip comes separately from PauseHint.
    const bool paused = shown.PlayStatus == QStringLiteral("Paused");
    btnPausePlay->setIcon(PlayerIcon(paused ? kResumeIcon : kPauseIcon));
    btnPausePlay->setToolTip(shown.PauseHint);

    laPlayStatus->setText(shown.PlayStatus);
    laElapsed->setText(shown.Elapsed);
    laTrackLength->setText(shown.TrackLength);
    laTracksInPlaylist->setText(shown.TracksInPlaylist);
    laTracksInPlaylist->setToolTip(shown.TracksHint);
    laTotalTime->setText(shown.TotalTime);
    laTotalTime->setToolTip(shown.TotalHint);
    barTrackPos->setProgress(shown.Progress, shown.ShowPercentage, shown.ProgressText);
    showAudioLabel(shown.AudioPicture, shown.AudioInfo);

    // The player follows the system's level: no news for the player. The bar keeps where the
    // user put it until the player's level changes.
    if (shown.Volume != shownVolume_) {
        // The blocker stops valueChanged from reaching the controller's tbVolumeChange while the
        // level is written, and releases the signals when this block ends.
        const QSignalBlocker quiet(tbVolume);
        tbVolume->setValue(shown.Volume);
        // shownVolume_ holds the last level written here, not the slider's value, so a user's drag
        // leaves it unchanged and is not overwritten on the next call.
        shownVolume_ = shown.Volume;
    }
    btnMute->setIcon(PlayerIcon(player.Muted ? QStringLiteral("audio-volume-muted")
                                             : QStringLiteral("audio-volume-high")));
    btnMute->setToolTip(shown.MuteHint);
}

// Both arguments empty gives empty text, which clears the label. Example: picture "mp3-16.gif"
// with info "a & b" gives a centred paragraph holding the picture's img tag, a space, then "a
// &amp; b".
void PlayerToolbars::showAudioLabel(const QString& picture, const QString& info) {
    QString text;
    if (!picture.isEmpty() || !info.isEmpty()) {
        const QString image =
            picture.isEmpty()
                ? QString()
                : QStringLiteral("<img src=\"%1\"> ").arg(PicturePath(picture).toHtmlEscaped());
        // The label is rich text, so the info is HTML-escaped; a '<' in a tag or file name would
        // otherwise be parsed as markup. The tooltip takes the raw info.
        text = QStringLiteral("<p align=\"center\">") + image + info.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
    laAudioInf2->setText(text);
    laAudioInf2->setToolTip(info);
}

// The logo is visible only while Last.fm scrobbling is on; the audio label's width changes with it
// so the first row keeps its total width.
void PlayerToolbars::SetPlayerOptions() {
    const bool logo = ProgramOptions.UseLastFmScrobbling;
    laAudioInf2->setFixedWidth(logo ? kAudioLabelWidth : kAudioLabelWidthWithoutLogo);
    imgLastFm->setVisible(logo);
}

void PlayerToolbars::SetProgressOptions() {
    // Display mode 1 draws the elapsed time in the bar, so the label and its separator are hidden
    // and the bar widens to cover them; any other mode keeps them at the bar's 200 pixels.
    const bool elapsedInBar = ProgramOptions.ProgressTimeDisplay == 1;
    laElapsed->setVisible(!elapsedInBar);
    sepElapsed->setVisible(!elapsedInBar);
    barTrackPos->setFixedWidth(elapsedInBar ? kBarWidthWithoutElapsed : kBarWidth);
    // Display type 1 gives the one-colour look, and every other value gives three levels, both
    // based on the progress colour.
    barTrackPos->setLook(ProgramOptions.ProgressDisplayType == 1
                             ? TrackProgressBar::Look::OneColour
                             : TrackProgressBar::Look::ThreeLevels,
                         ProgramOptions.ProgressColor.rgb());
    const QColor fill = ProgramOptions.ProgressColor.rgb();
    const QColor text = ProgramOptions.ProgressFontColor.rgb();
    const QFont font = optionFont(ProgramOptions.ProgressFontName, ProgramOptions.ProgressFontSize,
                                  ProgramOptions.ProgressFontStyle);
    // The five status labels and the bar all get the same fill, text colour and font.
    const QList<QWidget*> shown = {laPlayStatus,       laElapsed,   laTrackLength,
                                   laTracksInPlaylist, laTotalTime, barTrackPos};
    for (QWidget* widget : shown) paint(widget, fill, text, font);
}

// The text options reach only the audio label; the status labels take theirs from
// SetProgressOptions.
void PlayerToolbars::SetTextOptions() {
    paint(laAudioInf2, ProgramOptions.TextColor.rgb(), ProgramOptions.TextFontColor.rgb(),
          optionFont(ProgramOptions.TextFontName, ProgramOptions.TextFontSize,
                     ProgramOptions.TextFontStyle));
}
