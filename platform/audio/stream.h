#pragma once

#include "platform/audio/decoder.h"
#include "platform/audio/output.h"

#include <cstdint>
#include <memory>
#include <pulse/pulseaudio.h>
#include <thread>
#include <vector>

namespace platform::audio {

// One open audio file playing on an output: a decoder thread of its own feeds a PulseAudio
// playback stream. Each playback run (from play, a new position or a resume after stop) gets a
// fresh server stream, so what the server reports as played counts from the run's first frame.
//
// The public calls come from the engine's calling thread; they take the output's lock and
// return at once, except pause and resume, which wait for the server to have corked or uncorked
// the stream, and the destructor, which joins the decoder thread. Failed calls return
// false with a BASS_ERROR_... code in error. Frames are counted at the file's own rate.
class Stream {
public:
    // first: what the decoder gave first (decoded on the creating thread to prove the file).
    Stream(Output& output, std::unique_ptr<Decoder> decoder, std::vector<float> first);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    uint32_t streamType() const { return streamType_; }

    bool play(bool restart, int& error);
    bool pause(int& error);
    void stop();
    uint32_t activity();
    int64_t position();  // the frame being heard
    int64_t length();
    bool setPosition(int64_t frame, int& error);
    // Gain of each channel, applied as the samples are handed to the server.
    void setGains(std::vector<float> gains);
    // The last frames heard, channels mixed; zeros for what is not known.
    void recentFrames(float* out, int count);
    // Gapless continuation: next plays from its start on this stream's server stream, its
    // first frame right after this one's last, when this one's decoder has given everything
    // before the call. A next of another rate or channel count is converted to this one's (its
    // rate and length change with it). False when next is playing or paused; nullptr takes the
    // order back.
    bool queueNext(Stream* next);
    // Called when another stream goes away: this one no longer hands over to it.
    void forget(const Stream* gone);

private:
    void run();
    bool startRun(int64_t frame, bool corked, int& error);
    void endRun();
    void requestSeek(int64_t frame);
    bool carriedOut(pa_operation* operation);
    int64_t heard() const;
    void handOver();
    void adopt(pa_stream* server, int64_t offset, bool paused);
    void write(const float* frames, int64_t first, int64_t count);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWritable(pa_stream* stream, size_t bytes, void* self);
    static void onUnderflow(pa_stream* stream, void* self);
    static void onDrained(pa_stream* stream, int success, void* self);

    Output& output_;
    std::unique_ptr<Decoder> decoder_;  // used by the decoder thread only, once it runs
    int rate_;  // changed only by queueNext, on the calling thread with the lock
    int channels_;
    const uint32_t streamType_;
    std::vector<float> pending_;  // decoder thread: decoded frames not yet handed over

    // Guarded by the output's lock.
    pa_stream* server_ = nullptr;  // the current run's stream, nullptr when stopped
    int64_t runStart_ = 0;         // frame at which the current run (or the held position) is
    int64_t runWritten_ = 0;       // frames handed to the current run's stream
    int64_t runOffset_ = 0;    // frames the server stream had been given before this run's first
    Stream* next_ = nullptr;   // the stream to hand the server stream over to at the end
    bool handedOver_ = false;  // next_ writes to server_ now; this run only plays out
    bool convertPending_ = false;  // the decoder thread is to convert to rate_ and channels_
    int64_t length_ = 0;
    bool paused_ = false;
    int64_t held_ = 0;  // while paused: the frame heard when the server stopped the run
    bool stalled_ = false;
    bool draining_ = false;  // the decoder gave its last frame; the server plays out the rest
    bool ended_ = false;     // the last frame has been heard
    bool seekPending_ = false;
    int64_t seekTarget_ = 0;
    bool quit_ = false;
    std::vector<float> gains_;
    std::vector<float> history_;  // mixed frames handed over, by frame number modulo size
    int64_t historyBegin_ = 0;
    int64_t historyEnd_ = 0;

    std::thread thread_;
};

}  // namespace platform::audio
