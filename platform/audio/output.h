#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>
#include <string>
#include <vector>

namespace platform::audio {

struct Sink {
    std::string name;
    std::string description;
    bool isDefault = false;
};

// The sound server's sinks in the order it lists them; false when no server answers in time.
bool listSinks(std::vector<Sink>& sinks);

// The connection to the sound server for one output device: PulseAudio's threaded main loop
// (the output thread) and its context. It follows the device sink's volume through the server's
// change events, so volume() never waits. Streams lock it (Output::Lock) around every use of
// the loop's objects.
class Output {
public:
    // device: 1, 2, ... in listSinks' order, or -1 for the default sink. nullptr with a
    // BASS_ERROR_... code when the server or the device cannot be reached.
    static std::unique_ptr<Output> open(int device, int& error);
    ~Output();

    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    const std::string& sinkName() const { return sinkName_; }
    // The following need the lock.
    bool connected() const;
    // Waits until done() holds, letting go of the lock meanwhile so that the output thread can
    // run the callbacks that bring it about; false if the server takes too long to answer.
    bool waitUntil(const std::function<bool()>& done) const;
    float volume() const;  // 0.0 to 1.0; a sink amplified above 100 % reads 1.0
    void setVolume(float level);

private:
    Output() = default;
    int connect(int device);
    static void onContextState(pa_context* context, void* self);
    static void onSinkEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                            void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::string sinkName_;
    uint32_t sinkIndex_ = PA_INVALID_INDEX;
    pa_cvolume volume_{};
    bool haveVolume_ = false;
};

}  // namespace platform::audio
