#include "platform/ini_store.h"

#include <gtest/gtest.h>

#include <QDir>

#include "tests/support/test_environment.h"

using platform::IniStore;

namespace {

QString storeFile() { return testenv::path(QStringLiteral("home/.config/QOR/Test.ini")); }

}  // namespace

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
        store.writeString(QStringLiteral("OPTIONS"), QStringLiteral("searchtemplate"),
                          QStringLiteral("Other = text; with ; marks"));
    }
    IniStore store(storeFile());
    EXPECT_EQ(store.readString({}, QStringLiteral("latestdbname")), "/music/a.cat");
    EXPECT_EQ(store.readString(QStringLiteral("options"), QStringLiteral("SEARCHTEMPLATE")),
              "Other = text; with ; marks");
    EXPECT_TRUE(store.readBool(QStringLiteral("Options"), QStringLiteral("UseReplayGain"), false));
    EXPECT_EQ(store.readInteger(QStringLiteral("windowposition"), QStringLiteral("frmMain.Top"), 0), -20);
    EXPECT_EQ(store.sectionNames(), (QStringList{"Options", "WindowPosition"}));
    // The last writer's spelling is kept.
    EXPECT_EQ(store.keyNames(QStringLiteral("Options")),
              (QStringList{"searchtemplate", "UseReplayGain"}));
    const QByteArray text = testenv::readFile(storeFile());
    EXPECT_TRUE(text.startsWith("LatestDBname=/music/a.cat\n")) << text.constData();
    EXPECT_TRUE(text.contains("UseReplayGain=1\n"));
}

TEST(IniStore, ReadsBooleansAndIntegersInTheirWrittenForms) {
    testenv::writeFile(storeFile(), "[S]\na=1\nb=0\nc=True\nd=false\ne=7\nf= 12 \ng=x\n");
    IniStore store(storeFile());
    const struct {
        const char* key;
        bool asBool;
        int asInteger;
    } cases[] = {{"a", true, 1},   {"b", false, 0},  {"c", true, -1}, {"d", false, -1},
                 {"e", true, 7},   {"f", true, 12},  {"g", true, -1}, {"missing", true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.readBool(QStringLiteral("S"), QString::fromLatin1(c.key), true), c.asBool);
        EXPECT_EQ(store.readInteger(QStringLiteral("S"), QString::fromLatin1(c.key), -1), c.asInteger);
    }
}

TEST(IniStore, ToleratesTextThatIsNotIni) {
    static const char text[] = "\x00\xff garbage\n=novalue\n[unclosed\nkey=v\n[S]\nk=1";
    testenv::writeFile(storeFile(), QByteArray(text, sizeof text - 1));
    IniStore store(storeFile());
    EXPECT_EQ(store.readString({}, QStringLiteral("key")), "v");
    EXPECT_EQ(store.readInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
}

TEST(IniStore, EraseSectionAndDeleteKeyLeaveTheRest) {
    IniStore store(storeFile());
    store.writeString(QStringLiteral("Layout"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("Keep"), QStringLiteral("a"), QStringLiteral("1"));
    store.writeString(QStringLiteral("Keep"), QStringLiteral("b"), QStringLiteral("2"));
    store.eraseSection(QStringLiteral("LAYOUT"));
    store.deleteKey(QStringLiteral("keep"), QStringLiteral("A"));
    store.deleteKey(QStringLiteral("Absent"), QStringLiteral("a"));
    IniStore reopened(storeFile());
    EXPECT_EQ(reopened.sectionNames(), QStringList{"Keep"});
    EXPECT_EQ(reopened.keyNames(QStringLiteral("Keep")), QStringList{"b"});
}

TEST(IniStore, WritesLeaveNoPartialFilesBehind) {
    IniStore store(storeFile());
    for (int i = 0; i < 20; ++i)
        store.writeInteger(QStringLiteral("S"), QStringLiteral("k%1").arg(i), i);
    const QStringList files = QDir(QFileInfo(storeFile()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{"Test.ini"});
}
