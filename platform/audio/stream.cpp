#include "platform/audio/stream.h"

#include "platform/audio_engine.h"

#include <algorithm>

namespace platform::audio {

namespace {

// How far what is handed to the server runs ahead of what is heard, the sink's own buffer
// included: it bounds how late pause, stop and gain changes are heard.
constexpr pa_usec_t kBufferAhead = 100 * PA_USEC_PER_MSEC;
// Frames of mixed sound kept for the spectrum (a power of two).
constexpr int64_t kHistoryFrames = 1 << 17;

void unref(pa_operation* operation) {
    if (operation != nullptr) pa_operation_unref(operation);
}

}  // namespace

Stream::Stream(Output& output, std::unique_ptr<Decoder> decoder, std::vector<float> first)
    : output_(output),
      decoder_(std::move(decoder)),
      rate_(decoder_->rate()),
      channels_(decoder_->channels()),
      streamType_(decoder_->streamType()),
      pending_(std::move(first)),
      length_(decoder_->statedLength()),
      gains_(channels_, 1.0f),
      history_(kHistoryFrames) {
    thread_ = std::thread(&Stream::run, this);
}

Stream::~Stream() {
    {
        Output::Lock lock(output_.loop());
        quit_ = true;
        endRun();
        pa_threaded_mainloop_signal(output_.loop(), 0);
    }
    thread_.join();
}

bool Stream::play(bool restart, int& error) {
    Output::Lock lock(output_.loop());
    if (!output_.connected()) {
        error = BASS_ERROR_DRIVER;
        return false;
    }
    if (restart || ended_) {
        endRun();
        requestSeek(0);
        return startRun(0, false, error);
    }
    if (server_ == nullptr) return startRun(runStart_, false, error);
    if (paused_) {
        pa_operation* operation = pa_stream_cork(server_, 0, nullptr, nullptr);
        if (operation == nullptr) {
            const int64_t frame = heard();
            endRun();
            requestSeek(frame);
            return startRun(frame, false, error);
        }
        paused_ = false;
        if (!carriedOut(operation)) {
            error = BASS_ERROR_DRIVER;
            return false;
        }
    }
    return true;
}

bool Stream::pause(int& error) {
    Output::Lock lock(output_.loop());
    if (!output_.connected()) {
        error = BASS_ERROR_DRIVER;
        return false;
    }
    if (server_ == nullptr || ended_) {
        error = BASS_ERROR_NOPLAY;
        return false;
    }
    if (paused_) {
        error = BASS_ERROR_ALREADY;
        return false;
    }
    pa_operation* operation = pa_stream_cork(server_, 1, nullptr, nullptr);
    if (operation == nullptr) {  // not connected yet: start over corked
        const int64_t frame = heard();
        endRun();
        requestSeek(frame);
        return startRun(frame, true, error);
    }
    const bool corked = carriedOut(operation);
    held_ = heard();
    paused_ = true;
    if (!corked) {
        error = BASS_ERROR_DRIVER;
        return false;
    }
    return true;
}

void Stream::stop() {
    Output::Lock lock(output_.loop());
    if (server_ == nullptr) return;
    const int64_t frame = heard();
    endRun();
    requestSeek(frame);
}

uint32_t Stream::activity() {
    Output::Lock lock(output_.loop());
    if (server_ == nullptr || ended_ || !output_.connected() ||
        !PA_STREAM_IS_GOOD(pa_stream_get_state(server_)))
        return BASS_ACTIVE_STOPPED;
    if (handedOver_ && heard() == runStart_ + runWritten_) return BASS_ACTIVE_STOPPED;
    if (paused_) return BASS_ACTIVE_PAUSED;
    if (stalled_ && !draining_) return BASS_ACTIVE_STALLED;
    return BASS_ACTIVE_PLAYING;
}

int64_t Stream::position() {
    Output::Lock lock(output_.loop());
    return heard();
}

int64_t Stream::length() {
    Output::Lock lock(output_.loop());
    return length_;
}

bool Stream::setPosition(int64_t frame, int& error) {
    Output::Lock lock(output_.loop());
    if (frame < 0 || (length_ > 0 && frame > length_)) {
        error = BASS_ERROR_POSITION;
        return false;
    }
    if (server_ == nullptr) {
        requestSeek(frame);
        runStart_ = frame;
        ended_ = false;
        return true;
    }
    const bool corked = paused_;
    endRun();
    requestSeek(frame);
    return startRun(frame, corked, error);
}

void Stream::setGains(std::vector<float> gains) {
    Output::Lock lock(output_.loop());
    gains_ = std::move(gains);
}

void Stream::recentFrames(float* out, int count) {
    Output::Lock lock(output_.loop());
    const int64_t first = heard() - count;
    for (int i = 0; i < count; ++i) {
        const int64_t frame = first + i;
        const bool known = frame >= historyBegin_ && frame < historyEnd_;
        out[i] = known ? history_[frame & (kHistoryFrames - 1)] : 0.0f;
    }
}

bool Stream::queueNext(Stream* next) {
    Output::Lock lock(output_.loop());
    if (next != nullptr && (next == this || next->server_ != nullptr)) return false;
    next_ = next;
    if (next != nullptr && (next->rate_ != rate_ || next->channels_ != channels_)) {
        next->length_ = next->length_ * rate_ / next->rate_;
        next->rate_ = rate_;
        next->channels_ = channels_;
        next->gains_.assign(size_t(channels_), next->gains_.empty() ? 1.0f : next->gains_[0]);
        next->convertPending_ = true;
        pa_threaded_mainloop_signal(output_.loop(), 0);
    }
    return true;
}

void Stream::forget(const Stream* gone) {
    Output::Lock lock(output_.loop());
    if (next_ != gone) return;
    next_ = nullptr;
    pa_threaded_mainloop_signal(output_.loop(), 0);  // the decoder thread may wait for it
}

// The decoder thread: decodes without the lock, hands frames over with it.
void Stream::run() {
    Output::Lock lock(output_.loop());
    std::vector<float> chunk = std::move(pending_);
    int64_t chunkStart = decoder_->position() - int64_t(chunk.size()) / channels_;
    int64_t handed = 0;
    bool decoderDone = false;
    for (;;) {
        if (quit_) return;
        const int64_t frames = int64_t(chunk.size()) / channels_;
        if (convertPending_) {
            convertPending_ = false;
            const int rate = rate_;
            const int channels = channels_;
            pa_threaded_mainloop_unlock(output_.loop());
            const bool converted = decoder_->convertTo(rate, channels);
            pa_threaded_mainloop_lock(output_.loop());
            chunk.clear();
            handed = 0;
            decoderDone = !converted;  // without the conversion it plays nothing
            pa_threaded_mainloop_signal(output_.loop(), 0);
        } else if (seekPending_) {
            seekPending_ = false;
            const int64_t target = seekTarget_;
            pa_threaded_mainloop_unlock(output_.loop());
            decoder_->seek(target);
            pa_threaded_mainloop_lock(output_.loop());
            chunk.clear();
            handed = 0;
            decoderDone = false;
        } else if (handed == frames && !decoderDone) {
            chunk.clear();
            handed = 0;
            pa_threaded_mainloop_unlock(output_.loop());
            decoderDone = !decoder_->decode(chunk);
            pa_threaded_mainloop_lock(output_.loop());
            chunkStart = decoder_->position() - int64_t(chunk.size()) / channels_;
            if (decoderDone) length_ = decoder_->position();
        } else if (server_ == nullptr || pa_stream_get_state(server_) != PA_STREAM_READY) {
            pa_threaded_mainloop_wait(output_.loop());
        } else if (handed < frames) {
            const int64_t room = int64_t(pa_stream_writable_size(server_)) / (channels_ * 4);
            const int64_t count = std::min(room, frames - handed);
            if (count > 0) write(chunk.data() + handed * channels_, chunkStart + handed, count);
            if (count <= 0) pa_threaded_mainloop_wait(output_.loop());
            handed += std::max<int64_t>(count, 0);
        } else if (next_ != nullptr && !next_->convertPending_ && !draining_) {
            handOver();
        } else {
            if (next_ == nullptr && !draining_ && !handedOver_) {
                draining_ = true;
                unref(pa_stream_drain(server_, onDrained, this));
            }
            pa_threaded_mainloop_wait(output_.loop());
        }
    }
}

// With the lock, on the decoder thread once everything is handed to the server: the next
// stream goes on writing to the same server stream; this run plays out what it gave.
void Stream::handOver() {
    next_->adopt(server_, runOffset_ + runWritten_, paused_);
    next_ = nullptr;
    handedOver_ = true;
}

// With the lock: this stream's run continues the server stream of another, whose frames end
// offset frames after the server stream's start.
void Stream::adopt(pa_stream* server, int64_t offset, bool paused) {
    server_ = pa_stream_ref(server);
    pa_stream_set_state_callback(server_, onStreamState, this);
    pa_stream_set_write_callback(server_, onWritable, this);
    pa_stream_set_underflow_callback(server_, onUnderflow, this);
    held_ = runStart_;
    runWritten_ = 0;
    runOffset_ = offset;
    paused_ = paused;
    stalled_ = draining_ = ended_ = false;
    pa_threaded_mainloop_signal(output_.loop(), 0);
}

// With the lock: hands count frames (starting at frame number first) to the server with the
// gains applied, and keeps their mix for the spectrum.
void Stream::write(const float* frames, int64_t first, int64_t count) {
    const size_t frameBytes = size_t(channels_) * sizeof(float);
    void* data = nullptr;
    size_t bytes = size_t(count) * frameBytes;
    if (pa_stream_begin_write(server_, &data, &bytes) < 0 || data == nullptr) return;
    count = std::min<int64_t>(count, int64_t(bytes / frameBytes));
    auto* out = static_cast<float*>(data);
    if (first != historyEnd_) historyBegin_ = first;
    for (int64_t i = 0; i < count; ++i) {
        float mix = 0;
        for (int c = 0; c < channels_; ++c) {
            const float value = frames[i * channels_ + c] * gains_[c];
            out[i * channels_ + c] = value;
            mix += value;
        }
        history_[(first + i) & (kHistoryFrames - 1)] = mix / channels_;
    }
    pa_stream_write(server_, data, size_t(count) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
    historyEnd_ = first + count;
    historyBegin_ = std::max(historyBegin_, historyEnd_ - kHistoryFrames);
    runWritten_ += count;
    stalled_ = false;
}

// With the lock: a new server stream that plays from frame on.
bool Stream::startRun(int64_t frame, bool corked, int& error) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(rate_), uint8_t(channels_)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, channels_, PA_CHANNEL_MAP_WAVEEX);
    runStart_ = held_ = frame;
    runWritten_ = runOffset_ = 0;
    paused_ = corked;
    stalled_ = draining_ = ended_ = false;
    server_ = pa_stream_new(output_.context(), "QOR playback", &sampleFormat, &map);
    if (server_ == nullptr) {
        error = output_.connected() ? BASS_ERROR_START : BASS_ERROR_DRIVER;
        return false;
    }
    pa_stream_set_state_callback(server_, onStreamState, this);
    pa_stream_set_write_callback(server_, onWritable, this);
    pa_stream_set_underflow_callback(server_, onUnderflow, this);
    pa_buffer_attr buffer{};
    buffer.maxlength = buffer.prebuf = buffer.minreq = buffer.fragsize = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(kBufferAhead, &sampleFormat));
    const auto flags =
        pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY |
                          PA_STREAM_AUTO_TIMING_UPDATE | (corked ? PA_STREAM_START_CORKED : 0));
    if (pa_stream_connect_playback(server_, output_.sinkName().c_str(), &buffer, flags, nullptr,
                                   nullptr) < 0) {
        endRun();
        error = BASS_ERROR_START;
        return false;
    }
    pa_threaded_mainloop_signal(output_.loop(), 0);
    return true;
}

// With the lock: ends the current run; the position holds where it was heard. A server stream
// handed over to the next stream plays on for it.
void Stream::endRun() {
    if (server_ == nullptr) return;
    runStart_ = heard();
    runWritten_ = runOffset_ = 0;
    if (!handedOver_) {
        pa_stream_set_state_callback(server_, nullptr, nullptr);
        pa_stream_set_write_callback(server_, nullptr, nullptr);
        pa_stream_set_underflow_callback(server_, nullptr, nullptr);
        pa_stream_disconnect(server_);
    }
    pa_stream_unref(server_);
    server_ = nullptr;
    paused_ = stalled_ = draining_ = handedOver_ = false;
}

// With the lock: the decoder thread goes on from frame.
void Stream::requestSeek(int64_t frame) {
    seekPending_ = true;
    seekTarget_ = frame;
    historyBegin_ = historyEnd_ = frame;
    pa_threaded_mainloop_signal(output_.loop(), 0);
}

// With the lock: waits until the server has carried out operation and lets go of it; false
// when the server went away or did not answer in time.
bool Stream::carriedOut(pa_operation* operation) {
    const auto settled = [operation] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    };
    const bool done =
        output_.waitUntil(settled) && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

// With the lock: the frame being heard. While paused it is the frame reached when the server
// stopped the run: the server's own clock runs on a little after the cork has taken effect.
int64_t Stream::heard() const {
    if (server_ == nullptr) return runStart_;
    if (ended_) return runStart_ + runWritten_;
    if (paused_) return held_;
    pa_usec_t played = 0;
    if (pa_stream_get_state(server_) != PA_STREAM_READY || pa_stream_get_time(server_, &played) < 0)
        return runStart_;
    const auto frames = int64_t(played * uint64_t(rate_) / PA_USEC_PER_SEC) - runOffset_;
    return runStart_ + std::clamp<int64_t>(frames, 0, runWritten_);
}

void Stream::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<Stream*>(self)->output_.loop(), 0);
}

void Stream::onWritable(pa_stream*, size_t, void* self) {
    pa_threaded_mainloop_signal(static_cast<Stream*>(self)->output_.loop(), 0);
}

void Stream::onUnderflow(pa_stream*, void* self) {
    auto* stream = static_cast<Stream*>(self);
    stream->stalled_ = true;
    pa_threaded_mainloop_signal(stream->output_.loop(), 0);
}

void Stream::onDrained(pa_stream* server, int success, void* self) {
    auto* stream = static_cast<Stream*>(self);
    if (success != 0 && server == stream->server_) stream->ended_ = true;
    pa_threaded_mainloop_signal(stream->output_.loop(), 0);
}

}  // namespace platform::audio
