// RebuildFile: what the writers never give it. Each refusal leaves the file as it stands and
// no new file beside it.

#include "audio/toolkit/file_rebuild.h"

#include "audio/toolkit/analysis.h"
#include "tests/audio/audio_test_support.h"
#include "tests/audio/failure_injection.h"

using namespace audiotest;

namespace {

// A subclass of its own only names the suite; it inherits AudioTest's reader and temporary folder.
class FileRebuildTest : public AudioTest {};

}  // namespace

// Each case writes a fresh file, analyses it, and may change it before calling RebuildFile. It
// then checks that the call failed with the prefixed message, that the bytes are the ones on disk
// before the call, and that the folder holds only the one file.
TEST_F(FileRebuildTest, RefusesPiecesThatDoNotFitTheFileAsAnalysed) {
    const QByteArray original = readAll(fixture("plain-tone.flac"));
    const qint64 size = original.size();
    const QByteArray appended = "written by another program";
    const QString changed = "Rebuild - The file was changed during the save";
    // A MorePieces callback that throws: the AudioError message must reach ErrorMsg after the
    // caller's prefix, as "Rebuild - No page".
    const MorePieces failingPage = []() -> std::optional<FilePiece> {
        throw AudioError("No page");
    };
    const struct {
        const char* name;
        std::vector<FilePiece> pieces;
        MorePieces more;
        bool fileGrows;
        QString error;
    } cases[] = {
        {"a range past the end", {SourceRange{0, size + 1}}, {}, false, changed},
        {"a range of negative length", {SourceRange{size, -1}}, {}, false, changed},
        {"the file grew after the analysis", {SourceRange{0, size}}, {}, true, changed},
        {"a later piece fails", {SourceRange{0, size}}, failingPage, false, "Rebuild - No page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("tone.flac", original);
        ASSERT_TRUE(reader.AnalyzeFile(path)) << reader.ErrorMsg.toStdString();
        const QByteArray expected = c.fileGrows ? original + appended : original;
        // Appending after AnalyzeFile is what makes the file on disk longer than the analysed one,
        // even though the piece list still covers exactly the old size.
        if (c.fileGrows) write("tone.flac", expected);
        EXPECT_FALSE(RebuildFile(reader, path, "Rebuild - ", c.pieces, c.more));
        EXPECT_EQ(reader.ErrorMsg, c.error);
        EXPECT_EQ(readAll(path), expected);
        EXPECT_EQ(failtest::entries(QFileInfo(path).path()), QStringList{"tone.flac"});
    }
}
