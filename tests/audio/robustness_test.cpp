// No input may crash, hang or read outside the file: every corpus file and every fixture,
// whole and cut at many lengths. A read that succeeds gives sane numbers.

#include "audio/toolkit/byte_source.h"
#include "tests/audio/audio_test_support.h"

#include <cmath>
#include <taglib/tiostream.h>

#include <QDirIterator>
#include <QFileInfo>

using namespace audiotest;

namespace {

QStringList audioFiles(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        const QString path = it.next();
        if (TAudioFile::FormatFromExtension(path) != UNKNOWN) files << path;
    }
    files.sort();
    return files;
}

QList<qsizetype> cutLengths(qsizetype size) {
    QList<qsizetype> lengths = {0,  1,  2,  3,  4,   7,   8,   10,  16,  27,   31,   32,
                                42, 46, 64, 76, 100, 128, 200, 282, 512, 1024, 4096, 8192};
    for (qsizetype back : {1, 2, 10, 32, 33, 128, 160, 4096}) lengths << size - back;
    for (int part = 1; part < 8; ++part) lengths << size * part / 8;
    QList<qsizetype> valid;
    for (qsizetype n : lengths)
        if (n >= 0 && n < size && !valid.contains(n)) valid << n;
    return valid;
}

class Robustness : public AudioTest {
protected:
    void readSanely(const QString& path, const QString& what) {
        SCOPED_TRACE(what.toStdString());
        if (read(path)) {
            EXPECT_TRUE(std::isfinite(reader.Duration) && reader.Duration >= 0) << reader.Duration;
            EXPECT_GE(reader.SampleRate, 0);
            EXPECT_GE(reader.Channels, 0);
            EXPECT_TRUE(std::isfinite(reader.BitRate));
        } else {
            EXPECT_FALSE(reader.ErrorMsg.isEmpty());
        }
    }
    void readAllCuts(const QStringList& files) {
        ASSERT_FALSE(files.isEmpty());
        for (const QString& file : files) {
            readSanely(file, file);
            const QByteArray bytes = readAll(file);
            const QString cut = testenv::path("cut." + QFileInfo(file).suffix());
            for (qsizetype n : cutLengths(bytes.size())) {
                QFile out(cut);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(bytes.left(n));
                out.close();
                readSanely(cut, file + " cut at " + QString::number(n));
            }
        }
    }
};

}  // namespace

TEST_F(Robustness, CorpusFilesWholeAndCut) { readAllCuts(audioFiles(corpus(""))); }

TEST_F(Robustness, FixturesWholeAndCut) {
    readAllCuts(audioFiles(QStringLiteral(QOR_AUDIO_FIXTURES)));
}

// Tag parsers ask for as many bytes as a size in the file says, which may exceed the file or
// be a negative number wrapped around; the read gives what the file holds from there on.
TEST_F(Robustness, TagLibReadsNeverReachPastTheFile) {
    QByteArray content;
    for (int i = 0; i < 40000; ++i) content += char(i * 13);
    ByteSource source(write("bytes.bin", content));
    const std::unique_ptr<TagLib::IOStream> stream = source.tagLibStream();
    const struct {
        long from;
        unsigned long length;
        qsizetype expected;
    } cases[] = {
        {0, 16, 16},
        {100, 20000, 20000},                          // larger than one read window
        {39990, 16, 10},                              // the file ends first
        {39990, static_cast<unsigned long>(-8), 10},  // a wrapped negative size
        {50000, 16, 0},                               // beyond the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        stream->seek(c.from);
        const TagLib::ByteVector got = stream->readBlock(c.length);
        ASSERT_EQ(qsizetype(got.size()), c.expected);
        EXPECT_EQ(QByteArray(got.data(), qsizetype(got.size())), content.mid(c.from, c.expected));
    }
}
