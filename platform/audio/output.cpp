/*
 * Connects to the PulseAudio server through a threaded main loop, whose thread runs every callback
 * here, and picks one sink for an Output. Calls that need an answer send a server request, then
 * waitUntil polls with the loop's lock released until a callback has filled in the state or two
 * seconds pass. connect resolves the device number against the list from querySinks, then
 * subscribes to sink events so that onSinkEvent and onSinkInfo keep the cached volume current.
 * listSinks opens a device-0 Output, which only connects, just to run that same query.
 */
#include "platform/audio/output.h"

#include "platform/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace platform::audio {

namespace {

// How long a blocking call waits for the sound server's answer.
constexpr auto kAnswerTimeout = std::chrono::seconds(2);

// Filled by the two callbacks below on the output thread; the two flags tell querySinks when both
// answers are in.
struct SinkQuery {
    std::vector<Sink> sinks;
    std::string defaultName;
    bool listed = false;
    bool serverKnown = false;
};

void onSinkListed(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* query = static_cast<SinkQuery*>(userdata);
    // A nonzero eol ends the list (negative on failure), so listed is set without reading info.
    if (eol != 0) {
        query->listed = true;
        return;
    }
    // A sink without a description shows its name instead.
    query->sinks.push_back({info->name, info->description ? info->description : info->name});
}

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<SinkQuery*>(userdata);
    if (info != nullptr && info->default_sink_name != nullptr)
        query->defaultName = info->default_sink_name;
    // Set even when the server gives no default sink name, so that the wait in querySinks still
    // ends.
    query->serverKnown = true;
}

void unref(pa_operation* operation) {
    if (operation != nullptr) pa_operation_unref(operation);
}

// With the loop locked: the server's sinks in its order, the default one marked.
bool querySinks(const Output& output, std::vector<Sink>& sinks) {
    SinkQuery query;
    unref(pa_context_get_sink_info_list(output.context(), onSinkListed, &query));
    unref(pa_context_get_server_info(output.context(), onServerInfo, &query));
    // Both requests are sent before waiting, so their answers may arrive in either order.
    if (!output.waitUntil([&] { return query.listed && query.serverKnown; })) return false;
    for (Sink& sink : query.sinks) sink.isDefault = sink.name == query.defaultName;
    sinks = std::move(query.sinks);
    return true;
}

}  // namespace

bool listSinks(std::vector<Sink>& sinks) {
    int error = BASS_OK;
    std::unique_ptr<Output> output = Output::open(0, error);
    if (!output) return false;
    Output::Lock lock(output->loop());
    return querySinks(*output, sinks);
}

std::unique_ptr<Output> Output::open(int device, int& error) {
    std::unique_ptr<Output> output(new Output);
    // On failure the unique_ptr destroys the Output, and the destructor releases whatever connect
    // had already created.
    error = output->connect(device);
    if (error != BASS_OK) return nullptr;
    return output;
}

// device 0 only connects; listSinks uses that.
int Output::connect(int device) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return BASS_ERROR_MEM;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "QOR audio player");
    if (context_ == nullptr) return BASS_ERROR_MEM;
    pa_context_set_state_callback(context_, onContextState, this);
    // The loop thread must be running before the lock is taken and the connect is sent, since
    // waitUntil relies on that thread to move the context's state on.
    if (pa_threaded_mainloop_start(loop_) < 0) return BASS_ERROR_DRIVER;
    Lock lock(loop_);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return BASS_ERROR_DRIVER;
    const bool settled = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        // Stops at READY or at a failed or terminated state; connected() then tells the two apart.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled || !connected()) return BASS_ERROR_DRIVER;
    if (device == 0) return BASS_OK;

    std::vector<Sink> sinks;
    if (!querySinks(*this, sinks)) return BASS_ERROR_DRIVER;
    // -1 picks the sink the server marks as default; 1..n index the list, so with two sinks device
    // 2 is sinks[1] and device 3 gives BASS_ERROR_DEVICE.
    if (device == -1) {
        const auto found = std::find_if(sinks.begin(), sinks.end(),
                                        [](const Sink& sink) { return sink.isDefault; });
        if (found == sinks.end()) return BASS_ERROR_DEVICE;
        sinkName_ = found->name;
    } else if (device >= 1 && size_t(device) <= sinks.size()) {
        sinkName_ = sinks[device - 1].name;
    } else {
        return BASS_ERROR_DEVICE;
    }
    pa_context_set_subscribe_callback(context_, onSinkEvent, this);
    unref(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
    unref(pa_context_get_sink_info_by_name(context_, sinkName_.c_str(), onSinkInfo, this));
    // The first answer sets sinkIndex_, which onSinkEvent needs to recognise this sink's events,
    // and gives volume() a value from the start.
    if (!waitUntil([this] { return haveVolume_; })) return BASS_ERROR_DRIVER;
    return BASS_OK;
}

Output::~Output() {
    if (loop_ == nullptr) return;
    {
        Lock lock(loop_);
        if (context_ != nullptr) {
            // Callbacks are cleared first so that the loop thread no longer reaches this object
            // once it is gone.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    // Stopped outside the lock's scope, as PulseAudio requires for stopping a threaded main loop.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool Output::connected() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

bool Output::waitUntil(const std::function<bool()>& done) const {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    // done() is always checked with the lock held; the 1 ms sleep without it lets the output
    // thread run callbacks.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pa_threaded_mainloop_lock(loop_);
    }
    return true;
}

// pa_cvolume_max takes the loudest channel, so an unbalanced sink reads as its loudest side.
float Output::volume() const { return float(pa_cvolume_max(&volume_)) / float(PA_VOLUME_NORM); }

void Output::setVolume(float level) {
    // With PA_VOLUME_NORM at 65536, level 0.5 gives 32768; pa_cvolume_scale scales every channel
    // so the loudest reaches that value, keeping their balance. The server's answer is not
    // awaited.
    const auto raw = pa_volume_t(std::lround(std::clamp(level, 0.0f, 1.0f) * PA_VOLUME_NORM));
    pa_cvolume_scale(&volume_, raw);
    unref(pa_context_set_sink_volume_by_name(context_, sinkName_.c_str(), &volume_, nullptr,
                                             nullptr));
}

void Output::onContextState(pa_context*, void* self) {
    // Only wakes waiters; waitUntil polls its condition anyway.
    pa_threaded_mainloop_signal(static_cast<Output*>(self)->loop_, 0);
}

void Output::onSinkEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                         void* self) {
    auto* output = static_cast<Output*>(self);
    // Only change events for this Output's sink fetch its info again; other events and sinks are
    // ignored.
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE &&
        index == output->sinkIndex_)
        unref(pa_context_get_sink_info_by_index(context, index, onSinkInfo, self));
}

void Output::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    // The end-of-list call carries no sink.
    if (eol != 0 || info == nullptr) return;
    auto* output = static_cast<Output*>(self);
    output->sinkIndex_ = info->index;
    output->volume_ = info->volume;
    output->haveVolume_ = true;
}

}  // namespace platform::audio
