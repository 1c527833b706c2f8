#pragma once

#include <cstdint>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

// Audio for tests: files made at test time with real encoders, and what a PulseAudio sink
// actually played, recorded from its monitor.
namespace audiotest {

// Makes a file in the test folder with ffmpeg from a lavfi source (e.g.
// "sine=frequency=1000:duration=1"), as 44.1 kHz stereo, with the given encoder options;
// Musepack ("*.mpc") and Monkey's Audio ("*.ape") go through a WAV file (the path plus
// ".wav", kept) and mpcenc or our ape_encoder. Returns its path; throws on failure.
QString makeAudio(const QString& name, const QString& source, const QStringList& encoder = {});

// Records a sink's monitor as 16-bit stereo at 44.1 kHz from construction to stop().
class MonitorRecording {
public:
    explicit MonitorRecording(const QString& sink = QStringLiteral("qor_null_1"));
    ~MonitorRecording();
    // Waits until the recorder has written count samples (the recorder starts late; a
    // null sink nobody else records plays in large blocks). False when none come.
    bool waitForSamples(qint64 count);
    // Ends the recording; the left channel's samples.
    std::vector<int16_t> stop();

private:
    QProcess recorder_;
    QString file_;
};

double rms(const std::vector<int16_t>& samples, size_t begin, size_t end);
// Index of the first and one past the last sample louder than threshold; {0, 0} when none is.
std::pair<size_t, size_t> loudSpan(const std::vector<int16_t>& samples, int threshold = 300);
// The frequency at 44.1 kHz of the tone in [begin, end), from the periods between its upward
// zero crossings; gaps of silence do not count. 0 with fewer than two crossings.
double crossingFrequency(const std::vector<int16_t>& samples, size_t begin, size_t end);

// What ffmpeg decodes of a file: the first channel's samples at 44.1 kHz, at most frames of them.
std::vector<int16_t> decodedByFfmpeg(const QString& path, size_t frames);
// How far the tone in [begin, end) strays from a pure sine of the frequency at 44.1 kHz, as a
// share of its amplitude: x[n-1] + x[n+1] = 2 cos(w) x[n] holds for every sample of a sine; a
// gap, a click or a jump of phase breaks it.
double sineBreak(const std::vector<int16_t>& samples, size_t begin, size_t end, double frequency);
// The longest run of samples in [begin, end) quieter than threshold.
size_t longestQuiet(const std::vector<int16_t>& samples, size_t begin, size_t end,
                    int threshold = 300);

}  // namespace audiotest
