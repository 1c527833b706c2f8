/*
 * Makes test audio files by running ffmpeg, followed by mpcenc or the Monkey's Audio encoder for
 * .mpc and .ape names; records a PulseAudio sink's monitor with parec into a raw file; and
 * measures the samples that come back. Every external tool is bounded by the same 60-second limit.
 * A MonitorRecording starts parec in its constructor and returns only after pactl lists one more
 * recording stream than before. waitForSamples polls the file's size, and stop ends parec and
 * reads back the left channel. The analysis functions all take samples at 44.1 kHz.
 */
#include "tests/support/audio_capture.h"

#include "tests/support/test_environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace audiotest {

namespace {

constexpr int kToolTimeoutMs = 60000;

// The tool's stderr goes to the test's own stderr. It throws when the tool does not finish within
// the limit, crashes or exits non-zero, and the message names the program and its arguments.
void runTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        throw std::runtime_error(("failed: " + program + ' ' + arguments.join(' ')).toStdString());
}

// The source outputs (recording streams) the sound server has, as pactl lists them.
int sourceOutputs() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {"list", "short", "source-outputs"});
    pactl.waitForFinished(kToolTimeoutMs);
    // pactl's short listing has one line per stream, so counting newlines counts streams; a pactl
    // that fails or hangs gives whatever it printed, possibly 0.
    return pactl.readAllStandardOutput().count('\n');
}

}  // namespace

QString makeAudio(const QString& name, const QString& source, const QStringList& encoder) {
    const QString path = testenv::path(QStringLiteral("audio/") + name);
    const bool musepack = name.endsWith(QStringLiteral(".mpc"));
    const bool monkeys = name.endsWith(QStringLiteral(".ape"));
    // For .mpc and .ape, ffmpeg writes a WAV file next to the target and the second tool encodes
    // it into path; otherwise the encoder options decide the format ffmpeg writes to path itself.
    const QString encoded = musepack || monkeys ? path + QStringLiteral(".wav") : path;
    testenv::writeFile(encoded, {});
    // Always 2 channels at 44100 Hz whatever the source; -y lets ffmpeg overwrite the empty file
    // just written.
    runTool(
        QStringLiteral("ffmpeg"),
        QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source, "-ac", "2", "-ar", "44100"}
            << encoder << encoded);
    if (musepack) runTool(QStringLiteral("mpcenc"), {"--silent", "--overwrite", encoded, path});
    // The encoder's location comes from the QOR_APE_ENCODER_PATH macro.
    if (monkeys) runTool(QStringLiteral(QOR_APE_ENCODER_PATH), {encoded, path});
    return path;
}

MonitorRecording::MonitorRecording(const QString& sink) {
    // Numbers every recording in the process, so each gets its own file: recording-1.raw,
    // recording-2.raw, and so on.
    static int count = 0;
    file_ = testenv::path(QStringLiteral("recording-%1.raw").arg(++count));
    // Counted before parec starts, so the loop below can see parec's own stream appear; a stream
    // opened by any other program would end the wait as well.
    const int before = sourceOutputs();
    // parec's stdout goes straight to the file, so the file's size tracks how much has been
    // recorded.
    recorder_.setStandardOutputFile(file_);
    recorder_.start(QStringLiteral("parec"),
                    {"--device=" + sink + ".monitor", "--raw", "--format=s16le", "--rate=44100",
                     "--channels=2", "--latency-msec=10"});
    if (!recorder_.waitForStarted(kToolTimeoutMs)) throw std::runtime_error("parec did not start");
    const QDeadlineTimer deadline(kToolTimeoutMs);
    while (sourceOutputs() <= before) {
        if (deadline.hasExpired()) throw std::runtime_error("parec does not record");
        QThread::msleep(10);
    }
}

MonitorRecording::~MonitorRecording() { stop(); }

bool MonitorRecording::waitForSamples(qint64 count) {
    const QDeadlineTimer deadline(kToolTimeoutMs);
    // A stereo frame of two 16-bit samples takes 4 bytes, so count is in frames: 44100 waits for
    // 176400 bytes, one second.
    while (QFileInfo(file_).size() < count * 4) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

std::vector<int16_t> MonitorRecording::stop() {
    // stop may run twice, explicitly and then from the destructor; the second call only reads the
    // file again.
    if (recorder_.state() != QProcess::NotRunning) {
        recorder_.terminate();
        recorder_.waitForFinished(kToolTimeoutMs);
    }
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    // Each frame is left low, left high, right low, right high; only the first two bytes are read,
    // as little-endian, and a trailing partial frame is dropped.
    std::vector<int16_t> left(size_t(data.size()) / 4);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = int16_t(uint8_t(data[int(i * 4)]) | (uint8_t(data[int(i * 4 + 1)]) << 8));
    return left;
}

double rms(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
    // An empty range gives 0 instead of dividing by zero.
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

std::pair<size_t, size_t> loudSpan(const std::vector<int16_t>& samples, int threshold) {
    // first starts past the end and last at 0, so with no loud sample first < last fails and {0,
    // 0} is returned; {0, 500, 0, -400, 0} with threshold 300 gives {1, 4}.
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= threshold) continue;
        first = std::min(first, i);
        last = i + 1;
    }
    return first < last ? std::pair{first, last} : std::pair<size_t, size_t>{0, 0};
}

double crossingFrequency(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    std::vector<size_t> periods;  // samples between upward zero crossings
    size_t last = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        // Only a step from a negative sample to a non-negative one counts as an upward crossing.
        if (samples[i - 1] >= 0 || samples[i] < 0) continue;
        // last is 0 until the first crossing, which needs no special case because i starts at
        // begin + 1, at least 1.
        if (last) periods.push_back(i - last);
        last = i;
    }
    if (periods.empty()) return 0;
    // A recorder that falls behind on a busy machine leaves a gap of silence in the recording;
    // the periods across such a gap are left out.
    std::vector<size_t> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    // Periods above 1.5 times the median are dropped: a median of 44 samples (about 1002 Hz) gives
    // a limit of 66.
    const size_t limit = sorted[sorted.size() / 2] * 3 / 2;
    size_t kept = 0, length = 0;
    for (const size_t period : periods) {
        if (period > limit) continue;
        ++kept;
        length += period;
    }
    // The median itself is always kept, so length is never 0; 100 periods totalling 4410 samples
    // give 1000 Hz.
    return kept * 44100.0 / double(length);
}

std::vector<int16_t> decodedByFfmpeg(const QString& path, size_t frames) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // pan keeps only the first channel, and raw s16le goes to stdout, which is read after ffmpeg
    // ends.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-af", "pan=mono|c0=c0",
                                            "-ar", "44100", "-f", "s16le", "-"});
    if (!ffmpeg.waitForFinished(kToolTimeoutMs) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not decode " + path.toStdString());
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // Cut to at most frames samples; an odd trailing byte is dropped, and memcpy reads s16le
    // correctly only on a little-endian host.
    std::vector<int16_t> samples(std::min(size_t(bytes.size()) / 2, frames));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

double sineBreak(const std::vector<int16_t>& samples, size_t begin, size_t end, double frequency) {
    // 2 cos(w) with w = 2 pi f / 44100: at 11025 Hz, w is pi/2 and twoCos is 0, so x[n-1] + x[n+1]
    // must be 0.
    const double twoCos = 2 * std::cos(2 * M_PI * frequency / 44100);
    // amplitude starts at 1, so silence gives a finite result; it becomes the largest absolute
    // value among the inner samples.
    double amplitude = 1, worst = 0;
    for (size_t n = begin + 1; n + 1 < end; ++n) {
        amplitude = std::max(amplitude, std::abs(double(samples[n])));
        worst = std::max(worst, std::abs(samples[n - 1] + samples[n + 1] - twoCos * samples[n]));
    }
    return worst / amplitude;
}

size_t longestQuiet(const std::vector<int16_t>& samples, size_t begin, size_t end, int threshold) {
    size_t longest = 0, run = 0;
    for (size_t n = begin; n < end; ++n) {
        // Only samples strictly below threshold extend a run; any other sample resets it to 0.
        run = std::abs(int(samples[n])) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace audiotest
