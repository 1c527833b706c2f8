// The information windows: the audio information rows and window over real files, the album
// picture viewer over the fixture collection, the about box, and the spectrum button on a
// display without OpenGL (the offscreen one).
#include "app/about_entries.h"
#include "app/album_image.h"
#include "app/audio_info_command.h"
#include "app/audio_info_rows.h"
#include "app/frm_about.h"
#include "app/frm_audio_info.h"
#include "app/frm_view_images.h"
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/shared_files.h"
#include "app/visualization_control.h"
#include "data/catraxx_database.h"
#include "data/data_module.h"
#include "platform/ini_store.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

namespace {

// Runs a tool that makes a fixture; fails the test when it fails.
void run(const QString& program, const QStringList& arguments) {
    // Waits up to a minute. A tool that hangs or exits with a non-zero status fails the test, and
    // its error output is printed on failure.
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A second of a tone made by ffmpeg, with more output options (tags, codec).
QString makeTone(const QString& name, const QStringList& options = {}) {
    // The file goes under the test environment's folder, and its parent folder is made first.
    // ffmpeg's -y overwrites an earlier file of the same name, and the extra options go before the
    // output file so that they apply to it.
    const QString file = testenv::path(name);
    QDir().mkpath(QFileInfo(file).path());
    run(QStringLiteral("ffmpeg"),
        QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1"} +
            options + QStringList{file});
    return file;
}

// Section rows are listed by their value, the section title, and other rows by their name, giving
// one flat list to compare.
QStringList names(const QList<AudioInfoRow>& rows) {
    QStringList result;
    for (const AudioInfoRow& row : rows)
        result.append(row.kind == AudioInfoRow::Kind::Section ? row.value : row.name);
    return result;
}

QString valueOf(const QList<AudioInfoRow>& rows, const QString& name) {
    for (const AudioInfoRow& row : rows)
        if (row.name == name) return row.value;
    return QStringLiteral("<none>");
}

class InfoWindowsTest : public ::testing::Test {
protected:
    // Temporary folders live under the test environment. ScreenHeight is taken from the primary
    // screen, and the windows' height limits checked below are computed from it.
    InfoWindowsTest() {
        APPinformation.TempDir = testenv::path("temp/");
        APPinformation.TmpDir = testenv::path("tmp/");
        QDir().mkpath(APPinformation.TempDir);
        QDir().mkpath(APPinformation.TmpDir);
        APPinformation.ScreenHeight = QGuiApplication::primaryScreen()->geometry().height();
    }

    // Fills a fresh AudioInformation from the file.
    AudioInformation read(const QString& file) {
        AudioInformation info;
        ReadAudioInformation(file, info);
        return info;
    }

    ScriptedMessages messages;
};

// --- The rows -------------------------------------------------------------------------------

TEST_F(InfoWindowsTest, AFileWithoutTagsShowsItsTechnicalRowsAndNoTagRows) {
    // A plain WAV made by ffmpeg has no tags, so the Standard Tags section row comes last with
    // nothing under it.
    const AudioInformation info = read(makeTone("plain.wav"));
    const QStringList shown = names(AudioInfoRows(info));
    EXPECT_EQ(shown.first(), "AudioType");
    EXPECT_TRUE(shown.contains("Duration"));
    EXPECT_TRUE(shown.contains("Samplerate"));
    EXPECT_EQ(shown.last(), "Standard Tags");
    EXPECT_EQ(shown.count("Standard Tags"), 1);
}

TEST_F(InfoWindowsTest, EveryRowComesInItsOrderWithItsText) {
    // Every field that has a row is filled, so the expected list gives the full order of the rows.
    AudioInformation info;
    info.AudioTypeF = "FLAC";
    info.FileSize = "1.2 MB";
    info.Duration = "0:03";
    info.Bitrate = " 900 kbit/s ";
    info.TagSize = "512";
    info.TagType = "ID3v2.3";
    info.ID3v2Exists = true;
    info.APEexists = true;
    info.TrackGain = "-6.02 dB";
    info.TrackPeak = "0.98";
    info.GainT = 0.63f;
    info.AlbumGain = "+2.00 dB";
    info.AlbumPeak = "1.00";
    info.GainA = 1.26f;
    info.TrackTitle = "Song";
    info.SubTitles = "Live";
    info.Compilation = "1";
    info.Lyrics = "la la";
    info.ImageFn = "/tmp/cover.png";
    info.ImageType = "image/png";
    info.ImageSize = 123456;
    info.NsTagsExist = true;
    info.NsTagList = "MOOD = calm=x;EMPTY=;";
    info.ErrorMsg = "Damaged frame";
    const QList<AudioInfoRow> rows = AudioInfoRows(info);
    EXPECT_EQ(names(rows),
              (QStringList{"AudioType", "Filesize", "Duration", "Bitrate", "Tagsize", "TrackGain",
                           "AlbumGain", "Standard Tags", "TrackTitle", "Subtitle", "Compilation",
                           "Lyrics", "CoverArt", "Non Standard Tags", "MOOD", "EMPTY",
                           "Problem with audiofile"}));
    // The bitrate is shown without its surrounding spaces.
    EXPECT_EQ(valueOf(rows, "Bitrate"), "900 kbit/s");
    // Tagsize adds the tag type and APEv2 in brackets when both are present.
    EXPECT_EQ(valueOf(rows, "Tagsize"), "512 (ID3v2.3 + APEv2)");
    // The gain factor 0.63 is shown with one significant digit, as 0.6 written with six decimals,
    // and 1.26 becomes 1.
    EXPECT_EQ(valueOf(rows, "TrackGain"), "-6.02 dB (Peak 0.98) (Gain 0.600000)");
    EXPECT_EQ(valueOf(rows, "AlbumGain"), "+2.00 dB (Peak 1.00) (Gain 1.000000)");
    EXPECT_EQ(valueOf(rows, "Compilation"), "Yes");
    // The image size is grouped by thousands, so 123456 shows as 123,456.
    EXPECT_EQ(valueOf(rows, "CoverArt"), "image/png (123,456 bytes)");
    // From "MOOD = calm=x", the name and value are trimmed and the value stops at the next '=',
    // giving calm. "EMPTY=" gives an empty value.
    EXPECT_EQ(valueOf(rows, "MOOD"), "calm");
    EXPECT_EQ(valueOf(rows, "EMPTY"), "");
    // Counting from AudioType at 0, index 12 is the cover row and index 13 the Non Standard Tags
    // section.
    EXPECT_EQ(rows[13].kind, AudioInfoRow::Kind::Section);
    EXPECT_EQ(rows[12].kind, AudioInfoRow::Kind::Cover);
}

TEST_F(InfoWindowsTest, TagSizeNamesTheTagsThereAre) {
    // TagType is shown in brackets whenever it is non-empty, and APEv2 is added when APE tags
    // exist. With neither, only the size remains.
    const struct {
        bool id3v2, ape;
        const char* type;
        const char* shown;
    } cases[] = {
        {true, true, "ID3v2.4", "100 (ID3v2.4 + APEv2)"},
        {true, false, "ID3v2.4", "100 (ID3v2.4)"},
        {false, true, "", "100 (APEv2)"},
        {false, false, "", "100"},
        {false, false, "Vorbis", "100 (Vorbis)"},
    };
    for (const auto& c : cases) {
        AudioInformation info;
        info.TagSize = "100";
        info.TagType = c.type;
        info.ID3v2Exists = c.id3v2;
        info.APEexists = c.ape;
        EXPECT_EQ(valueOf(AudioInfoRows(info), "Tagsize"), c.shown) << c.shown;
    }
}

TEST_F(InfoWindowsTest, CompilationIsYesOnlyForTheText1) {
    // Only the text 1 reads Yes. Any other non-empty text reads No, and an empty tag gives no
    // Compilation row at all.
    const struct {
        const char* tag;
        const char* shown;
    } cases[] = {{"0", "No"}, {"no", "No"}, {"1", "Yes"}, {"", "<none>"}};
    for (const auto& c : cases) {
        AudioInformation info;
        info.Compilation = c.tag;
        EXPECT_EQ(valueOf(AudioInfoRows(info), "Compilation"), c.shown) << c.tag;
    }
}

TEST_F(InfoWindowsTest, GainFactorsKeepOneSignificantDigit) {
    // Values are rounded to one significant digit, so 0.048 becomes 0.05 and 3.7 becomes 4, and
    // they are always printed with six decimals.
    EXPECT_EQ(GainFactorText(0.63f), "0.600000");
    EXPECT_EQ(GainFactorText(1.0f), "1.000000");
    EXPECT_EQ(GainFactorText(0.048f), "0.050000");
    EXPECT_EQ(GainFactorText(3.7f), "4.000000");
}

TEST_F(InfoWindowsTest, AnUnreadableFileShowsOnlyItsProblem) {
    // A file named as FLAC whose content cannot be read as audio leaves only the Standard Tags
    // section and the problem row, and the problem text is not empty.
    const QString file = testenv::writeFile("broken.flac", "fLaC but nothing more");
    const QList<AudioInfoRow> rows = AudioInfoRows(read(file));
    EXPECT_EQ(names(rows), (QStringList{"Standard Tags", "Problem with audiofile"}));
    EXPECT_FALSE(rows.last().value.isEmpty());
}

// --- The window -----------------------------------------------------------------------------

bool samePicture(const QPixmap& shown, const QString& file) {
    // The file's image is converted to the shown pixmap's format before comparing, since QImage
    // equality also needs equal formats. A null pixmap never matches.
    return !shown.isNull() &&
           shown.toImage() == QImage(file).convertToFormat(shown.toImage().format());
}

TEST_F(InfoWindowsTest, AWavFileShowsTheWavPictureItsTitleAndFileName) {
    const QString file = makeTone("tone.wav");
    // The track name contains an ampersand to check that it is escaped in the label's rich text.
    TFrmAudioInfo window(read(file), "Tone & Co", nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "AudioInformation");
    // A WAV file is shown with the wav.gif picture.
    EXPECT_TRUE(samePicture(window.laIcon->pixmap(), PicturePath("wav.gif")));
    EXPECT_TRUE(window.laTrackName->text().contains("Tone &amp; Co<br>"));
    EXPECT_TRUE(window.laTrackName->text().contains(file));
    EXPECT_EQ(window.laTrackName->toolTip(), file);
    EXPECT_EQ(window.STG->item(0, 0)->text(), "AudioType");
    EXPECT_EQ(window.STG->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(window.STG->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(window.STG->rowCount(), 22);  // all the window's rows, the header's left out

    // A title longer than the strip is cut with an ellipsis.
    TFrmAudioInfo longTitle(read(file), QString("A very long title ").repeated(20), nullptr);
    longTitle.show();
    // The cut is marked with the ellipsis character, and the label's preferred width fits within
    // the window.
    EXPECT_TRUE(longTitle.laTrackName->text().contains(QChar(0x2026)));
    EXPECT_LE(longTitle.laTrackName->sizeHint().width(), longTitle.width());
}

TEST_F(InfoWindowsTest, ATaggedFlacShowsItsTagsAndItsCoverInARowOf100Pixels) {
    const QString cover = testenv::path("cover.png");
    // A 300 by 200 picture, embedded into the FLAC by metaflac, gives the file a cover.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(cover));
    const QString file = makeTone("tagged.flac", {"-metadata", "title=Tagged", "-metadata",
                                                  "artist=Somebody", "-metadata", "compilation=1"});
    run("metaflac", {"--import-picture-from=" + cover, file});
    const AudioInformation info = read(file);
    // Reading the file must have extracted the cover to a file before the row can show it.
    ASSERT_FALSE(info.ImageFn.isEmpty());
    TFrmAudioInfo window(info, "Tagged", nullptr);
    window.show();
    const QList<AudioInfoRow> rows = AudioInfoRows(info);
    const int coverRow = int(names(rows).indexOf("CoverArt"));
    ASSERT_GE(coverRow, 0);
    // The cover row is 100 pixels high.
    EXPECT_EQ(window.STG->rowHeight(coverRow), 100);
    const QPixmap shown = window.STG->item(coverRow, 1)->data(Qt::DecorationRole).value<QPixmap>();
    // The width keeps the picture's 3:2 proportion, since 92 times 1.5 gives 138.
    EXPECT_EQ(shown.size(), QSize(138, 92));  // 300 x 200 shrunk into 100 less the padding
    EXPECT_EQ(window.STG->item(int(names(rows).indexOf("TrackArtist")), 1)->text(), "Somebody");
    const int section = int(names(rows).indexOf("Standard Tags"));
    // Section rows get their own background and a bold italic font, and the first cell has its own
    // background too.
    EXPECT_EQ(window.STG->item(section, 1)->background().color(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_TRUE(window.STG->item(section, 1)->font().bold());
    EXPECT_TRUE(window.STG->item(section, 1)->font().italic());
    EXPECT_EQ(window.STG->item(0, 0)->background().color(), QColor(0xFF, 0xFF, 0x93));
}

TEST_F(InfoWindowsTest, ACoverThatIsNoPictureShowsNoneAndTheWindowStaysUsable) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // There are two bad covers: plain text, and only the first 60 bytes of a valid PNG, which is a
    // picture cut short.
    for (const QByteArray& content : {QByteArray("this is text, not a picture"), png.left(60)}) {
        AudioInformation info;
        info.ImageFn = testenv::writeFile("bad-cover.png", content);
        info.ImageType = "image/png";
        info.ImageSize = int(content.size());
        TFrmAudioInfo window(info, "Bad cover", nullptr);
        window.show();
        const int coverRow = int(names(AudioInfoRows(info)).indexOf("CoverArt"));
        // The cover cell carries no picture, and Escape still closes the window.
        EXPECT_TRUE(window.STG->item(coverRow, 1)->data(Qt::DecorationRole).isNull());
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    }
}

// Rows of the non-standard tags: with the two section rows, count + 2 rows.
AudioInformation withRows(int count) {
    AudioInformation info;
    info.NsTagsExist = true;
    // Tags are numbered from 1, and each one ends with ';'.
    for (int n = 1; n <= count; ++n) info.NsTagList += QStringLiteral("Tag%1=value %1;").arg(n);
    return info;
}

void expectColumnsFit(const TFrmAudioInfo& window) {
    const QTableWidget& grid = *window.STG;
    const int scrollBar = window.gridScrolls() ? grid.verticalScrollBar()->sizeHint().width() : 0;
    // The widths of the two columns, plus 4 pixels, plus the scroll bar's width when the grid
    // scrolls, must add up to the grid's width.
    EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1) + 4 + scrollBar, grid.width());
}

TEST_F(InfoWindowsTest, MoreRowsGrowTheWindowUpTo80PercentOfTheScreenAndThenScroll) {
    // Three tags make a window below the limit and set the base height. The maximum height is 80
    // percent of the screen height.
    TFrmAudioInfo few(withRows(3), "Few", nullptr);
    few.show();
    const int baseHeight = few.height();
    EXPECT_FALSE(few.gridScrolls());
    EXPECT_EQ(few.maximumHeight(), qRound(APPinformation.ScreenHeight * 0.8));

    TFrmAudioInfo more(withRows(22), "More", nullptr);  // 24 rows
    more.show();
    EXPECT_EQ(more.STG->rowCount(), 24);
    // The window grows by exactly the grid's extra row height, and does not scroll yet.
    EXPECT_EQ(more.height(), baseHeight + more.gridRowsHeight() - few.gridRowsHeight());
    EXPECT_GT(more.height(), baseHeight);
    EXPECT_LE(more.height(), more.maximumHeight());
    EXPECT_FALSE(more.gridScrolls());
    expectColumnsFit(more);

    // Sixty tags go past the limit, so the window stops at its maximum height and the grid
    // scrolls.
    TFrmAudioInfo many(withRows(60), "Many", nullptr);
    many.show();
    EXPECT_EQ(many.height(), many.maximumHeight());
    EXPECT_TRUE(many.gridScrolls());
    expectColumnsFit(many);
    // A wider window keeps the columns fitted.
    many.resize(many.width() + 80, many.height());
    expectColumnsFit(many);
}

TEST_F(InfoWindowsTest, ALongValueMakesItsRowTaller) {
    AudioInformation info;
    // Thirty repeats of the line give a value that wraps over several lines.
    info.Lyrics = QString("a long line of words ").repeated(30);
    TFrmAudioInfo window(info, "Lyrics", nullptr);
    window.show();
    const int row = int(names(AudioInfoRows(info)).indexOf("Lyrics"));
    // The row is more than three times as tall as a one-line row.
    EXPECT_GT(window.STG->rowHeight(row), 3 * window.STG->rowHeight(0));
}

// --- Opening it from the playlist -----------------------------------------------------------

class AudioInfoCommandTest : public InfoWindowsTest {
protected:
    AudioInfoCommandTest() {
        command.showDialog = [this](const AudioInformation& info, const QString& name) {
            shownFile = info.Filename;
            shownName = name;
        };
    }
    void add(const QString& title, const QString& file) {
        TPlaylistItem entry;
        entry.TrackTitle = title;
        entry.Filename = file;
        playlist.insertItem(playlist.count(), entry);
    }
    QString lastMessage() const {
        // The last message body, or an empty string when no message was shown.
        return messages.shown.isEmpty() ? QString() : messages.shown.last().body;
    }

    PlaylistModel playlist;
    QItemSelectionModel selection{&playlist};
    PlayerController player{playlist, selection};
    AudioInfoCommand command{playlist, selection, player};
    QString shownFile = "<none>";
    QString shownName;
};

TEST_F(AudioInfoCommandTest, AnEmptyOrUnselectedPlaylistSaysSoAndShowsNothing) {
    // An empty playlist is reported before the selection is checked. With one track but no
    // selection, the second message says so.
    command.btnAudioInfoClick();
    EXPECT_TRUE(lastMessage().contains("Playlist is empty"));
    add("One", makeTone("one.wav"));
    command.btnAudioInfoClick();
    EXPECT_TRUE(lastMessage().contains("No track is selected"));
    EXPECT_EQ(shownFile, "<none>");
}

TEST_F(AudioInfoCommandTest, TheSelectedRowOrTheClickedIconCellShowsItsFile) {
    const QString one = makeTone("one.wav");
    const QString two = makeTone("two.flac");
    add("One", one);
    add("Two", two);
    // Row 1 is made both current and selected.
    selection.setCurrentIndex(playlist.index(1, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    command.btnAudioInfoClick();
    EXPECT_EQ(shownFile, two);
    EXPECT_EQ(shownName, "Two");
    // The track's title is also left in CallBackInformation.
    EXPECT_EQ(CallBackInformation.Trackname, "Two");

    // A click on the text column opens nothing, so the file stays two. A click on the icon column
    // of row 0 opens that row's file.
    command.PLLeftClickCell(0, PlaylistModel::TextColumn);
    EXPECT_EQ(shownFile, two);
    command.PLLeftClickCell(0, PlaylistModel::IconColumn);
    EXPECT_EQ(shownFile, one);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// --- The album picture viewer ---------------------------------------------------------------

class ViewImagesTest : public InfoWindowsTest {
protected:
    ViewImagesTest() {
        // Each test gets a fresh fixture collection, opened as the CATraxx database, with images
        // looked for under images/. The destructor closes the database.
        collection = fixture::makeCollection(testenv::path("Music.db"));
        CATdatabase.open(collection);
        CATinformation.ImageFolder = testenv::path("images");
    }
    ~ViewImagesTest() override { CATdatabase.close(); }

    void change(const QString& sql) { fixture::query(collection, sql); }

    QString collection;
};

TEST_F(ViewImagesTest, StoredCompressedAndExternalPicturesShowScaledWithTheirSize) {
    QImage external(40, 80, QImage::Format_RGB32);
    external.fill(Qt::green);
    QDir().mkpath(testenv::path("images/covers"));
    // Picture index 3 of the first album refers to this file, as the case for index 3, which
    // expects 40 by 80, shows.
    ASSERT_TRUE(external.save(testenv::path("images/covers/first-back.jpg")));
    const QImage album = QImage::fromData(fixture::albumPicture());
    const struct {
        int index;
        QSize size;
    } cases[] = {{0, album.size()}, {1, album.size()}, {2, album.size()}, {3, QSize(40, 80)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TfrmViewImages viewer(fixture::FirstAlbum, c.index, nullptr);
        viewer.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(viewer.isVisible());
        EXPECT_EQ(
            viewer.windowTitle(),
            QStringLiteral("View image (W=%1 H=%2)").arg(c.size.width()).arg(c.size.height()));
        // The viewer is a square whose side is 80 percent of the screen height.
        const int side = qRound(APPinformation.ScreenHeight * 0.8);
        EXPECT_EQ(viewer.size(), QSize(side, side));
        // Fitted to the window with its proportions.
        const QSize shown = viewer.CoverImage->pixmap().size();
        // The picture is fitted to the label with its proportions kept, so the 40 by 80 file is
        // limited by its height.
        EXPECT_EQ(shown, c.size.scaled(viewer.CoverImage->size(), Qt::KeepAspectRatio));
        // No writecover1.png is left in the temporary folder.
        EXPECT_FALSE(QFile::exists(APPinformation.TmpDir + "writecover1.png"));
        viewer.close();
    }
    // This is checked after the loop: if the fixture's picture did not load, the size expectations
    // above would have compared against an empty size.
    if (album.size() == QSize()) FAIL() << "the fixture's picture does not load";
}

TEST_F(ViewImagesTest, AMissingRowAnUnknownTypeOrABrokenBlobCloseTheViewerWithoutAMessage) {
    // Picture 1 gets image type 5, which the viewer does not know, and picture 2 gets a blob of a
    // few bytes.
    change("UPDATE AlbumImage SET ImageType = 5 WHERE AlbumID = 1 AND \"Index\" = 1");
    change("UPDATE AlbumImage SET Image = X'789C0102030405' WHERE AlbumID = 1 AND \"Index\" = 2");
    const struct {
        int album, index;
    } cases[] = {
        {fixture::FirstAlbum, 1}, {fixture::FirstAlbum, 2}, {fixture::FirstAlbum, 9}, {99, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TfrmViewImages viewer(c.album, c.index, nullptr);
        // exec returns Rejected with the viewer hidden, and no case shows a message.
        EXPECT_EQ(viewer.exec(), QDialog::Rejected);
        EXPECT_FALSE(viewer.isVisible());
    }
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ViewImagesTest, AnExternalFileThatIsNoPictureLeavesTheViewerOpenAndEmpty) {
    // The external file is replaced by a few bytes that do not form a whole picture.
    testenv::writeFile("images/covers/first-back.jpg", "\xFF\xD8\xFF\xE0 truncated");
    TfrmViewImages viewer(fixture::FirstAlbum, 3, nullptr);
    viewer.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.isVisible());
    // Unlike a stored picture that fails, this leaves the viewer open, titled with a zero size and
    // showing nothing, until Escape closes it.
    EXPECT_EQ(viewer.windowTitle(), "View image (W=0 H=0)");
    EXPECT_TRUE(viewer.CoverImage->pixmap().isNull());
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(ExternalImagePathTest, RelativeNamesAreLookedForInTheImageFolder) {
    // Relative names, with backslashes turned into slashes, are joined to the image folder. A name
    // that starts with a slash, a drive letter or two backslashes is returned unchanged.
    EXPECT_EQ(ExternalImagePath("covers/a.jpg", "/pics"), "/pics/covers/a.jpg");
    EXPECT_EQ(ExternalImagePath("covers\\a.jpg", "/pics"), "/pics/covers/a.jpg");
    EXPECT_EQ(ExternalImagePath("/elsewhere/a.jpg", "/pics"), "/elsewhere/a.jpg");
    EXPECT_EQ(ExternalImagePath("C:\\pics\\a.jpg", "/pics"), "C:\\pics\\a.jpg");
    EXPECT_EQ(ExternalImagePath("\\\\server\\a.jpg", "/pics"), "\\\\server\\a.jpg");
}

// --- The about box --------------------------------------------------------------------------

class AboutTest : public InfoWindowsTest {
protected:
    AboutTest() {
        // Sets fixed program and collection information, with AudioGenie and BASS unknown and the
        // main window at 221, 140.
        APPinformation.Name = "QORaudioPlayer";
        APPinformation.ProdName = "QOR audio player";
        APPinformation.Version = "1.0.0.0";
        APPinformation.VersionDate = QDateTime(QDate(2026, 12, 1), QTime(12, 0));
        APPinformation.Copyright = "Copyright (C) 2026";
        APPinformation.JetVersion = "SQLite 3.40.1";
        APPinformation.AGversion = "Unknown";
        APPinformation.BASSversion = "Unknown";
        APPinformation.AudioDevice = "Null Output";
        CATinformation.Status = "Connected to RunningInstance";
        CATinformation.Version = "Unknown";
        CATinformation.DBname.clear();
        GlobalOptions.MainLeft = 221;
        GlobalOptions.MainTop = 140;
    }

    // Each about entry as caption=value, in order.
    QStringList captions() const {
        QStringList result;
        for (const AboutEntry& entry : AboutEntries(APPinformation, CATinformation))
            result.append(entry.caption + "=" + entry.value);
        return result;
    }
    // Shows a fresh about box and returns its height once pending events are handled.
    int shownHeight() {
        TFrmAbout about;
        about.show();
        QCoreApplication::processEvents();
        return about.height();
    }
};

TEST_F(AboutTest, TheAudioEntriesComeOnlyWithTheirLibrariesAndMakeTheBox40PixelsTallerEach) {
    // With both libraries unknown, there are six entries and no audio ones.
    EXPECT_EQ(captions(),
              (QStringList{"ComputerName=" + APPinformation.Computername,
                           "UserName=" + APPinformation.UserName,
                           "Windows=" + APPinformation.WinVersion, "JetEngine=SQLite 3.40.1",
                           "CATraxx=Connected to RunningInstance", "Current Database=Unknown"}));
    const int small = shownHeight();
    APPinformation.AGversion = "TagLib 1.13.0";
    EXPECT_EQ(captions().last(), "AudioGenie=TagLib 1.13.0");
    // A known AudioGenie adds one entry and 40 pixels. A known BASS adds two entries, BASS audio
    // and Audio device, so both together add 120 pixels and BASS alone adds 80.
    EXPECT_EQ(shownHeight(), small + 40);
    APPinformation.BASSversion = "2.4.0.0";
    EXPECT_EQ(captions().mid(6), (QStringList{"AudioGenie=TagLib 1.13.0", "BASS audio=2.4.0.0",
                                              "Audio device=Null Output"}));
    EXPECT_EQ(shownHeight(), small + 120);
    APPinformation.AGversion = "Unknown";
    EXPECT_EQ(shownHeight(), small + 80);
}

TEST_F(AboutTest, TheBoxNamesTheProgramItsVersionAndDatabaseBesideTheMainWindow) {
    CATinformation.Version = "9.0.1";
    CATinformation.DBname = "/music/Music.db";
    TFrmAbout about;
    about.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(about.windowTitle(), "About QORaudioPlayer");
    // The box sits 50 pixels right of and below the main window's corner, so 221, 140 becomes 271,
    // 190.
    EXPECT_EQ(about.pos(), QPoint(271, 190));
    EXPECT_EQ(about.laProduct->text(), "QOR audio player");
    EXPECT_EQ(about.laVersion->text(),
              "Version: 1.0.0.0 (" +
                  QLocale::system().toString(QDate(2026, 12, 1), QLocale::ShortFormat) +
                  ") Copyright (C) 2026");
    EXPECT_EQ(about.laOnlyForCATraxx->text(), "Only for use with CATraxx");
    // A known CATraxx version is added to the status in brackets.
    EXPECT_TRUE(captions().contains("CATraxx=Connected to RunningInstance (9.0.1)"));
    EXPECT_TRUE(captions().contains("Current Database=/music/Music.db"));
    // Entry 5, the database, carries its full name as a tooltip.
    EXPECT_EQ(about.lvProgramInformation->item(5)->toolTip(), "/music/Music.db");
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

// --- The spectrum button without OpenGL -----------------------------------------------------

TEST_F(InfoWindowsTest, WithoutOpenGLTheSpectrumButtonSaysWhyAndOpensNothing) {
    // Skipped when an OpenGL context can be made, since this test needs a display without one.
    if (QOpenGLContext().create()) GTEST_SKIP() << "this display offers OpenGL";
    PlaylistModel playlist;
    QItemSelectionModel selection{&playlist};
    PlayerController player{playlist, selection};
    platform::IniStore store(testenv::path("QOR.ini"));
    VisualizationControl control(player, store);
    // The click opens no window and shows exactly one message, naming the spectrum and the OpenGL
    // failure.
    control.btnVisualizeClick();
    EXPECT_EQ(control.window(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains("An error occurred with Spectrum"));
    EXPECT_TRUE(messages.shown[0].body.contains("Error: No OpenGL context could be made"));
}

}  // namespace
