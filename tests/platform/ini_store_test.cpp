/*
 * Exercises IniStore by writing through one instance, reopening the file with another, and
 * checking both the values read back and the exact bytes on disk. Section and key names match in
 * any letter case, typed values are stored as text, and damaged files are read as far as they
 * parse. The exact-content checks only hold if the file from storeFile() does not exist when each
 * test starts. The last test runs the writer program as three child processes to check that
 * concurrent saves merge.
 */
#include "platform/ini_store.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using platform::IniStore;

namespace {

QString storeFile() { return testenv::path(QStringLiteral("home/.config/QOR/Test.ini")); }

}  // namespace

// Passing false opens without creating the file; the one-argument form creates it at once, before
// any write.
TEST(IniStore, CreatesAMissingFileOnlyWhenAsked) {
    IniStore readOnly(testenv::path(QStringLiteral("home/.config/Fnp/CATraxx.ini")), false);
    EXPECT_FALSE(QFile::exists(readOnly.fileName()));
    IniStore store(storeFile());
    EXPECT_TRUE(QFile::exists(storeFile()));
}

TEST(IniStore, RootValuesAndSectionsSurviveAReopenWhateverTheCase) {
    {
        IniStore store(storeFile());
        store.writeString({}, QStringLiteral("LatestDBname"), QStringLiteral("/music/a.cat"));
        store.writeString(QStringLiteral("Options"), QStringLiteral("SearchTemplate"),
                          QStringLiteral("QORsearch.xsl"));
        store.writeBool(QStringLiteral("Options"), QStringLiteral("UseReplayGain"), true);
        store.writeInteger(QStringLiteral("WindowPosition"), QStringLiteral("frmMain.Top"), -20);
        // The same key in other casing overwrites the earlier value rather than adding a key, and
        // the '=' and ';' inside the value stay plain text.
        store.writeString(QStringLiteral("OPTIONS"), QStringLiteral("searchtemplate"),
                          QStringLiteral("Other = text; with ; marks"));
    }
    IniStore store(storeFile());
    EXPECT_EQ(store.readString({}, QStringLiteral("latestdbname")), "/music/a.cat");
    EXPECT_EQ(store.readString(QStringLiteral("options"), QStringLiteral("SEARCHTEMPLATE")),
              "Other = text; with ; marks");
    EXPECT_TRUE(store.readBool(QStringLiteral("Options"), QStringLiteral("UseReplayGain"), false));
    EXPECT_EQ(store.readInteger(QStringLiteral("windowposition"), QStringLiteral("frmMain.Top"), 0),
              -20);
    // Sections keep the order and spelling of their first write ('Options'), and root values,
    // stored under the empty section name, are not listed as a section.
    EXPECT_EQ(store.sectionNames(), (QStringList{"Options", "WindowPosition"}));
    // The last writer's spelling is kept.
    EXPECT_EQ(store.keyNames(QStringLiteral("Options")),
              (QStringList{"searchtemplate", "UseReplayGain"}));
    const QByteArray text = testenv::readFile(storeFile());
    // Root values are written before any section header, and true is stored as the digit 1.
    EXPECT_TRUE(text.startsWith("LatestDBname=/music/a.cat\n")) << text.constData();
    EXPECT_TRUE(text.contains("UseReplayGain=1\n"));
}

// Defaults of true and -1 are passed below, so -1 in the table marks text that readInteger
// rejects.
TEST(IniStore, ReadsBooleansAndIntegersInTheirWrittenForms) {
    testenv::writeFile(storeFile(),
                       "[S]\na=1\nb=0\nc=True\nd=false\ne=7\nf= 12 \ng=x\n"
                       "h=dword:00000001\ni=DWORD:00000000\nj=dword:0000000e\n"
                       "k=dword:\nl=dword:1234567890\nm=12x\n");
    IniStore store(storeFile());
    // For example 'c=True' is a boolean but no integer; 'f= 12 ' is trimmed to 12;
    // 'j=dword:0000000e' is read as hex, 14, with the prefix matched in any case; 'dword:' without
    // digits, the ten-digit 'dword:1234567890' and '12x' fall back to the default.
    const struct {
        const char* key;
        bool asBool;
        int asInteger;
    } cases[] = {{"a", true, 1},  {"b", false, 0}, {"c", true, -1}, {"d", false, -1},
                 {"e", true, 7},  {"f", true, 12}, {"g", true, -1}, {"missing", true, -1},
                 {"h", true, 1},  {"i", false, 0}, {"j", true, 14}, {"k", true, -1},
                 {"l", true, -1}, {"m", true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.readBool(QStringLiteral("S"), QString::fromLatin1(c.key), true), c.asBool);
        EXPECT_EQ(store.readInteger(QStringLiteral("S"), QString::fromLatin1(c.key), -1),
                  c.asInteger);
    }
}

TEST(IniStore, ReadsWhatItCanOfTextThatIsNotIniAndLeavesItUntilAWrite) {
    // Binary junk, a line without a key, a header cut short (its values belong to no known
    // section), and a last line cut off in the middle.
    static const char text[] = "\x00\xff garbage\nkey=v\n=novalue\n[unclosed\nk=2\n[S]\nk=1\n[Opt";
    // The explicit size keeps the leading NUL byte, which the C-string constructor would stop at,
    // and drops only the literal's terminator.
    const QByteArray original(text, sizeof text - 1);
    testenv::writeFile(storeFile(), original);
    {
        IniStore store(storeFile());
        EXPECT_EQ(store.readString({}, QStringLiteral("key")), "v");
        EXPECT_EQ(store.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
        // 'k=2' sits under the cut header, so it is no root value and the default 7 comes back.
        EXPECT_EQ(store.readInteger({}, QStringLiteral("k"), 7), 7);
        // Removing from a missing section or erasing a missing one changes nothing, so the file is
        // not rewritten.
        store.deleteKey(QStringLiteral("Absent"), QStringLiteral("k"));
        store.eraseSection(QStringLiteral("Layout"));
        EXPECT_EQ(testenv::readFile(storeFile()), original);
        EXPECT_TRUE(store.writeInteger(QStringLiteral("S"), QStringLiteral("n"), 5));
    }
    // The rewrite holds only what parsed: root values, then each section with a blank line after
    // it.
    EXPECT_EQ(testenv::readFile(storeFile()), "key=v\n\n[S]\nk=1\nn=5\n\n");
}

// Each of these values must come back unchanged after a reopen: edge blanks, quotes, a backslash,
// line breaks, a tab, a carriage return and INI punctuation.
TEST(IniStore, KeepsValuesThatAPlainIniLineWouldChange) {
    const QString values[] = {" ",          "  lead and trail ", "\"quoted\"", "a\\b\"c",
                              "two\nlines", "tab\tand\rcr",      "=;#[x]",     "\"",
                              "x = y"};
    {
        IniStore store(storeFile());
        for (int i = 0; i < int(std::size(values)); ++i)
            store.writeString(QStringLiteral("S"), QString::number(i), values[i]);
    }
    IniStore store(storeFile());
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(store.readString(QStringLiteral("S"), QString::number(i)), values[i]) << i;
    // A hand-written line with blanks around the sign reads as meant.
    testenv::writeFile(storeFile(), "[S]\n  key  =  value  \n");
    EXPECT_EQ(IniStore(storeFile()).readString(QStringLiteral("S"), QStringLiteral("key")),
              "value");
}

TEST(IniStore, EraseSectionAndDeleteKeyLeaveTheRest) {
    IniStore store(storeFile());
    store.writeString(QStringLiteral("Layout"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("Layout\\Old"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("LayoutKept"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("Keep"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("Keep"), QStringLiteral("b"), QStringLiteral("2"));
    // The erase matches in any case and takes the backslash subsection 'Layout\Old' along, but not
    // 'LayoutKept', which only shares the prefix.
    store.eraseSection(QStringLiteral("LAYOUT"));
    store.deleteKey(QStringLiteral("keep"), QStringLiteral("A"));
    store.deleteKey(QStringLiteral("Absent"), QStringLiteral("a"));
    IniStore reopened(storeFile());
    EXPECT_EQ(reopened.sectionNames(), (QStringList{"LayoutKept", "Keep"}));
    EXPECT_EQ(reopened.keyNames(QStringLiteral("Keep")), QStringList{"b"});
}

// Each of the twenty writes saves the file; afterwards the folder, dot-named files included, must
// hold the store alone, so no temporary file from a save may stay.
TEST(IniStore, WritesLeaveNoPartialFilesBehind) {
    IniStore store(storeFile());
    for (int i = 0; i < 20; ++i)
        store.writeInteger(QStringLiteral("S"), QStringLiteral("k%1").arg(i), i);
    const QStringList files =
        QDir(QFileInfo(storeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{"Test.ini"});
}

// fromText takes constant names in any case and numbers as $ hex, 0x hex or decimal; toText prints
// the constant's name when the value equals one, else eight $ hex digits.
TEST(IniStore, ColoursAreConstantNamesOrBgrNumbers) {
    const struct {
        const char* text;
        const char* readAs;  // the colour's text form, or nullptr for "no colour"
        QRgb rgb;
    } cases[] = {
        {"clWindow", "clWindow", 0xFFFFFF},
        {"CLMENUTEXT", "clMenuText", 0x000000},
        {"clBtnHighlight", "clBtnHighlight", 0xFFFFFF},
        {"clBtnFace", "clBtnFace", 0xF0F0F0},
        {"clMaroon", "clMaroon", 0x800000},
        {"clNavy", "clNavy", 0x000080},
        {"clBlue", "clBlue", 0x0000FF},
        {"clBlack", "clBlack", 0x000000},
        {"$00ABFAFC", "$00ABFAFC", 0xFCFAAB},
        {" $abfafc ", "$00ABFAFC", 0xFCFAAB},
        {"$000000FF", "clRed", 0xFF0000},
        {"0x00FF00", "clLime", 0x00FF00},
        {"65535", "clYellow", 0xFFFF00},
        {"-16777211", "clWindow", 0xFFFFFF},
        {"$FF000005", "clWindow", 0xFFFFFF},
        {"$FF0000FF", nullptr, 0},
        {"$01000000", nullptr, 0},
        {"clReddish", nullptr, 0},
        {"$GG", nullptr, 0},
        {"$", nullptr, 0},
        {"$123456789", nullptr, 0},
        {"", nullptr, 0},
    };
    // From the low byte up the numbers hold red, green and blue: '$00ABFAFC' is rgb 0xFCFAAB,
    // '$000000FF' is pure red and prints as clRed, and '65535' sets red and green, clYellow. Of
    // the values with a nonzero top byte, only '$FF000005' and '-16777211', the same 32 bits as
    // signed decimal, are accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = platform::IniColor::fromText(QString::fromLatin1(c.text));
        // ASSERT_EQ returns from the test on a mismatch, so the dereferences below never meet an
        // empty optional.
        ASSERT_EQ(color.has_value(), c.readAs != nullptr);
        if (!color) continue;
        EXPECT_EQ(color->toText(), QString::fromLatin1(c.readAs));
        EXPECT_EQ(color->rgb(), QColor(c.rgb));
    }
    EXPECT_EQ(platform::IniColor::fromRgb(QColor(0xFC, 0xFA, 0xAB)).toText(), "$00ABFAFC");

    const auto fallback = *platform::IniColor::fromText(QStringLiteral("clWindow"));
    IniStore store(storeFile());
    store.writeColor(QStringLiteral("S"), QStringLiteral("a"),
                     *platform::IniColor::fromText(QStringLiteral("clMaroon")));
    store.writeString(QStringLiteral("S"), QStringLiteral("b"), QStringLiteral("pinkish"));
    EXPECT_EQ(store.readString(QStringLiteral("S"), QStringLiteral("a")), "clMaroon");
    EXPECT_EQ(store.readColor(QStringLiteral("S"), QStringLiteral("a"), fallback).toText(),
              "clMaroon");
    // Text that is no colour and a missing key both give the fallback.
    EXPECT_EQ(store.readColor(QStringLiteral("S"), QStringLiteral("b"), fallback), fallback);
    EXPECT_EQ(store.readColor(QStringLiteral("S"), QStringLiteral("c"), fallback), fallback);
}

// The stored text is a day count from 1899-12-30 with the time of day as the fraction: 36526.5 is
// 2000-01-01 plus half a day, so 12:00.
TEST(IniStore, DatesAreDayNumbersWithTheTimeAsFraction) {
    const struct {
        const char* text;
        QDateTime value;  // invalid: not a date, the default is used
    } cases[] = {
        {"0", QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {"2", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {"36526.5", QDateTime(QDate(2000, 1, 1), QTime(12, 0))},
        {"46368.75", QDateTime(QDate(2026, 12, 12), QTime(18, 0))},
        {"-1.25", QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {"36526.9999999999", QDateTime(QDate(2000, 1, 2), QTime(0, 0))},
        {"tomorrow", QDateTime()},
        {"1e300", QDateTime()},
        {"nan", QDateTime()},
        {"", QDateTime()},
    };
    const QDateTime fallback(QDate(2001, 2, 3), QTime(4, 5));
    IniStore store(storeFile());
    // For '-1.25' the day is -1, 1899-12-29, and the quarter day still counts forward to 06:00;
    // '36526.9999999999' is less than a millisecond before midnight and reads as the next day;
    // '1e300' and 'nan' give no date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        store.writeString(QStringLiteral("S"), QStringLiteral("d"), QString::fromLatin1(c.text));
        EXPECT_EQ(store.readDateTime(QStringLiteral("S"), QStringLiteral("d"), fallback),
                  c.value.isValid() ? c.value : fallback);
    }
    const QDateTime exact(QDate(2026, 12, 12), QTime(23, 59, 59, 999));
    store.writeDateTime(QStringLiteral("S"), QStringLiteral("d"), exact);
    EXPECT_EQ(IniStore(storeFile()).readDateTime(QStringLiteral("S"), QStringLiteral("d"), {}),
              exact);
    store.writeDateTime(QStringLiteral("S"), QStringLiteral("d"),
                        QDateTime(QDate(2026, 12, 19), QTime(0, 0)));
    // Midnight is written as a whole number: 19 December is seven days after 46368, so 46375.
    EXPECT_EQ(store.readString(QStringLiteral("S"), QStringLiteral("d")), "46375");
}

// Each field is read from its own key, FontStyleBold or FontStyleItalic, and a missing key keeps
// the default's field: section B has only italic=0, so bold stays true from its default.
TEST(IniStore, FontStylesAreTwoBooleans) {
    testenv::writeFile(storeFile(), "[A]\nFontStyleBold=1\n[B]\nfontstyleitalic=0\n");
    IniStore store(storeFile());
    using platform::FontStyle;
    EXPECT_EQ(store.readFontStyle(QStringLiteral("A"), FontStyle{}), (FontStyle{true, false}));
    EXPECT_EQ(store.readFontStyle(QStringLiteral("B"), FontStyle{true, true}),
              (FontStyle{true, false}));
    EXPECT_EQ(store.readFontStyle(QStringLiteral("C"), FontStyle{false, true}),
              (FontStyle{false, true}));
    // The write sets both keys: the existing italic line keeps its place but takes the writer's
    // spelling, and the bold key is added after it.
    store.writeFontStyle(QStringLiteral("B"), FontStyle{false, true});
    EXPECT_TRUE(
        testenv::readFile(storeFile()).contains("[B]\nFontStyleItalic=1\nFontStyleBold=0\n"));
}

// A save merges with the file as it stands on disk: the first store loaded before B existed, yet
// its batch keeps B and appends A after it.
TEST(IniStore, AWriteKeepsWhatAnotherWriterStoredSinceTheLoad) {
    IniStore first(storeFile());
    IniStore second(storeFile());
    second.writeString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("second"));
    first.batch([&] {
        first.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("first"));
        first.writeString(QStringLiteral("A"), QStringLiteral("l"), QStringLiteral("more"));
        // Within a batch the store reads what was written, before it is in the file.
        EXPECT_EQ(first.readString(QStringLiteral("A"), QStringLiteral("l")), "more");
        EXPECT_FALSE(testenv::readFile(storeFile()).contains("[A]"));
    });
    EXPECT_EQ(testenv::readFile(storeFile()), "[B]\nk=second\n\n[A]\nk=first\nl=more\n\n");
    EXPECT_EQ(first.readString(QStringLiteral("B"), QStringLiteral("k")), "second");
}

// Three writer processes each put 300 keys into their own section, one save per write; every key
// must be in the final file, so concurrent saves may not drop each other's changes.
TEST(IniStore, TwoProgramsWritingAtOnceLoseNothing) {
    constexpr int kWriters = 3;
    constexpr int kWrites = 300;
    QProcess writers[kWriters];
    for (int i = 0; i < kWriters; ++i) {
        writers[i].setProcessChannelMode(QProcess::ForwardedChannels);
        writers[i].start(
            QStringLiteral(QOR_INI_WRITER_PATH),
            {storeFile(), QStringLiteral("Writer%1").arg(i), QString::number(kWrites)});
    }
    for (QProcess& writer : writers) {
        // The writer exits with 1 when a write returns false and with 2 on wrong arguments.
        ASSERT_TRUE(writer.waitForFinished(60000));
        EXPECT_EQ(writer.exitCode(), 0);
    }
    IniStore store(storeFile());
    for (int i = 0; i < kWriters; ++i) {
        const QString section = QStringLiteral("Writer%1").arg(i);
        EXPECT_EQ(store.keyNames(section).size(), kWrites) << i;
        EXPECT_EQ(store.readInteger(section, QStringLiteral("k%1").arg(kWrites - 1), -1),
                  kWrites - 1);
    }
}
