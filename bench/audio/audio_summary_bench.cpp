// Reading the summary of every file of a mixed library (fixtures copied many times) with
// ReadAudioFileSummary, against TagLib's FileRef reading tags and audio properties of the
// same files, and against mutagen, in the same run. The library holds the eight formats that
// ffmpeg writes and TagLib reads (no ADTS AAC, which TagLib does not read).
//
// Times are the CPU time of the reading thread. Within each round ours and TagLib take turns
// on short runs of the same files (which goes first alternates), so that both sides see the
// same page cache and the same load on a shared machine.
//
// Usage: audio_summary_bench FIXTURE_DIR WORK_DIR MUTAGEN_SCRIPT [COPIES]

#include "audio/tag_item.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

constexpr int Rounds = 11;

QStringList makeLibrary(const QString& fixtures, const QString& work, int copies) {
    QDir(work).removeRecursively();
    QStringList files;
    const QStringList sources = QDir(fixtures).entryList(
        {"*.mp3", "*.wma", "*.wav", "*.ogg", "*.flac", "*.m4a", "*.tta", "*.wv"}, QDir::Files);
    for (int copy = 0; copy < copies; ++copy) {
        const QString folder = work + QString("/album%1/").arg(copy);
        QDir().mkpath(folder);
        for (const QString& source : sources) {
            QFile::copy(fixtures + "/" + source, folder + source);
            files << folder + source;
        }
    }
    return files;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct RoundTimes {
    double ours = 0, taglib = 0;
};

// One round over the library, in turns of a few files each.
template <typename Ours, typename Peer>
RoundTimes timeRound(const QStringList& files, Ours readOurs, Peer readPeer) {
    constexpr qsizetype Turn = 32;
    RoundTimes times;
    auto timed = [&files](auto read, qsizetype from, qsizetype to) {
        const double start = threadCpuSeconds();
        for (qsizetype i = from; i < to; ++i) read(files[i]);
        return threadCpuSeconds() - start;
    };
    for (qsizetype from = 0; from < files.size(); from += Turn) {
        const qsizetype to = std::min(files.size(), from + Turn);
        if ((from / Turn) % 2 == 0) {
            times.ours += timed(readOurs, from, to);
            times.taglib += timed(readPeer, from, to);
        } else {
            times.taglib += timed(readPeer, from, to);
            times.ours += timed(readOurs, from, to);
        }
    }
    return times;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool ours(const QString& file) {
    TTagItem item;
    item.Filename = file;
    return ReadAudioFileSummary(item);
}

bool taglib(const QString& file) {
    TagLib::FileRef ref(QFile::encodeName(file).constData(), true,
                        TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.audioProperties()) return false;
    const TagLib::Tag* tag = ref.tag();
    volatile auto sink = tag->title().size() + tag->artist().size() + tag->album().size() +
                         tag->genre().size() + tag->comment().size() + tag->year() + tag->track() +
                         ref.audioProperties()->lengthInMilliseconds() +
                         ref.audioProperties()->sampleRate() + ref.audioProperties()->channels();
    (void)sink;
    return true;
}

double mutagenSeconds(const QString& script, const QStringList& files) {
    QProcess python;
    python.start("/usr/bin/python3", {script, QString::number(Rounds)});
    python.write((files.join('\n') + '\n').toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(-1);
    return python.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr,
                     "Usage: audio_summary_bench FIXTURE_DIR WORK_DIR MUTAGEN_SCRIPT [COPIES]\n");
        return 2;
    }
    const QString work = argv[2];
    qputenv("TMPDIR", QFile::encodeName(work + "/tmp"));
    QDir().mkpath(work + "/tmp");
    const QStringList files =
        makeLibrary(argv[1], work + "/library", argc > 4 ? atoi(argv[4]) : 92);
    for (const QString& file : files) {
        if (!ours(file) || !taglib(file)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 1;
        }
    }
    std::vector<double> oursTimes, taglibTimes;
    for (int i = 0; i < Rounds; ++i) {
        const RoundTimes times = timeRound(files, ours, taglib);
        oursTimes.push_back(times.ours);
        taglibTimes.push_back(times.taglib);
    }
    const double oursTime = median(oursTimes);
    const double taglibTime = median(taglibTimes);
    const double mutagenTime = mutagenSeconds(argv[3], files);
    const auto rate = [&](double seconds) { return seconds > 0 ? files.size() / seconds : 0; };
    std::printf("%lld files; files per second: ours %.0f, TagLib %.0f, mutagen %.0f\n",
                static_cast<long long>(files.size()), rate(oursTime), rate(taglibTime),
                rate(mutagenTime));
    std::printf("mutagen: %.4f s, ratio ours/mutagen %.2f\n", mutagenTime, oursTime / mutagenTime);
    std::printf(
        "audio file summaries of a %lld-file library: ours %.4f s, TagLib %.4f s, ratio %.2f\n",
        static_cast<long long>(files.size()), oursTime, taglibTime, oursTime / taglibTime);
    QDir(work + "/library").removeRecursively();
    return 0;
}
