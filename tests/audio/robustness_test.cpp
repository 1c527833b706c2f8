// No input may crash, hang or read outside the file: every corpus file and every fixture,
// whole and cut at many lengths. A read that succeeds gives sane numbers.

#include "tests/audio/audio_test_support.h"

#include <cmath>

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
