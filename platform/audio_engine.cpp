/*
 * Implements the engine's public calls on top of one process-wide Engine that holds the output
 * connection, the streams and the volume effects. Each call takes the engine mutex, looks up its
 * handle, hands the work to the Stream or Output, and records the outcome in a per-thread error
 * code through fail or succeed. Byte positions and lengths are turned into frames, and back, at
 * two bytes per sample per channel. Volume effects live only in the effects table and are folded
 * into per-channel gains that are pushed to their stream on every change. Streams can only be
 * created after BASS_Init has succeeded.
 */
#include "platform/audio_engine.h"

#include "platform/audio/decoder.h"
#include "platform/audio/output.h"
#include "platform/audio/spectrum.h"
#include "platform/audio/stream.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using platform::audio::Decoder;
using platform::audio::Family;
using platform::audio::Output;
using platform::audio::Stream;

namespace {

constexpr uint32_t kVersion = 0x02040000;
// Samples taken for each spectrum; BASS_ChannelGetData returns half as many magnitudes, 2048
// floats or 8192 bytes.
constexpr int kFftSize = 4096;

// A volume effect and the stream handle it was set on. The default parameters (all channels, gain
// 1) leave the sound unchanged until BASS_FXSetParameters is called.
struct Effect {
    HSTREAM stream = 0;
    BASS_BFX_VOLUME parameters;
};

// The engine's state. Calls come from one thread; the mutex only keeps a stray call from
// another thread from corrupting the tables.
struct Engine {
    std::mutex mutex;
    std::unique_ptr<Output> output;
    // Owned through unique_ptr, so erasing an entry destroys its Stream, and the Stream's
    // destructor joins its decoder thread.
    std::map<uint32_t, std::unique_ptr<Stream>> streams;
    std::map<uint32_t, Effect> effects;
    // One counter for both streams and effects, only ever incremented, so a stream handle and an
    // effect handle never share a number.
    uint32_t lastHandle = 0;
    // Created on the first BASS_ChannelGetData call and kept for every later call.
    std::unique_ptr<platform::audio::Spectrum> spectrum;
};

// A function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Engine& engine() {
    static Engine instance;
    return instance;
}

// Each thread sees only the code left by its own last call.
thread_local int lastError = BASS_OK;

// Records the outcome of a call and passes its result through.
template <typename T>
T fail(int code, T result) {
    lastError = code;
    return result;
}

template <typename T>
T succeed(T result) {
    lastError = BASS_OK;
    return result;
}

// The stream behind a handle, or nullptr with BASS_ERROR_HANDLE recorded.
Stream* find(Engine& state, uint32_t handle) {
    const auto found = state.streams.find(handle);
    if (found == state.streams.end()) return fail<Stream*>(BASS_ERROR_HANDLE, nullptr);
    return found->second.get();
}

// Converts a UTF-16 path to UTF-8; without BASS_UNICODE the bytes are taken as they are.
std::string pathOf(const void* file, uint32_t flags) {
    if ((flags & BASS_UNICODE) == 0) return static_cast<const char*>(file);
    std::u16string text(static_cast<const char16_t*>(file));
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate is joined with the next unit. For example, 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, which the four-byte branch writes as F0 9F 98 80.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size())
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            path += char(code);
        } else if (code < 0x800) {
            path += char(0xC0 | (code >> 6));
            path += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            path += char(0xE0 | (code >> 12));
            path += char(0x80 | ((code >> 6) & 0x3F));
            path += char(0x80 | (code & 0x3F));
        } else {
            path += char(0xF0 | (code >> 18));
            path += char(0x80 | ((code >> 12) & 0x3F));
            path += char(0x80 | ((code >> 6) & 0x3F));
            path += char(0x80 | (code & 0x3F));
        }
    }
    return path;
}

// Accepts only a whole file named by path. The first packet is decoded here, so a file that opens
// but yields no audio fails before any handle is issued.
HSTREAM createStream(Family family, bool mem, const void* file, uint64_t offset, uint64_t length,
                     uint32_t flags) {
    if (mem || file == nullptr || offset != 0 || length != 0)
        return fail<HSTREAM>(BASS_ERROR_ILLPARAM, 0);
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!state.output) return fail<HSTREAM>(BASS_ERROR_INIT, 0);
    int error = BASS_OK;
    std::unique_ptr<Decoder> decoder = Decoder::open(pathOf(file, flags), family, error);
    if (!decoder) return fail<HSTREAM>(error, 0);
    std::vector<float> first;
    // A false result that still delivered samples counts as success: the first packet was also the
    // last.
    if (!decoder->decode(first) && first.empty()) return fail<HSTREAM>(BASS_ERROR_DECODE, 0);
    // The handle is taken only after every check has passed, so a failed creation uses up no
    // number.
    const uint32_t handle = ++state.lastHandle;
    state.streams[handle] =
        std::make_unique<Stream>(*state.output, std::move(decoder), std::move(first));
    return succeed(handle);
}

// Each channel's gain: the product of the stream's volume effects that apply to it.
void applyEffects(Engine& state, HSTREAM handle) {
    Stream* stream = state.streams.at(handle).get();
    std::vector<float> gains(stream->channels(), 1.0f);
    for (const auto& [id, effect] : state.effects) {
        if (effect.stream != handle) continue;
        const int selector = effect.parameters.lChannel;
        // The c < 31 test keeps the shift inside the bits of an int; channels from the 32nd on
        // follow only the all-channel selectors.
        for (int c = 0; c < stream->channels(); ++c)
            if (selector == 0 || selector == -1 || (c < 31 && (selector & (1 << c)) != 0))
                gains[c] *= effect.parameters.fVolume;
    }
    stream->setGains(std::move(gains));
}

// The stream's effects go first. Every stream, the freed one included, is told to forget it before
// the erase destroys it, so no remaining stream still points to it as its next.
void freeStream(Engine& state, HSTREAM handle) {
    std::erase_if(state.effects,
                  [handle](const auto& item) { return item.second.stream == handle; });
    const Stream* gone = state.streams.at(handle).get();
    for (const auto& [other, stream] : state.streams) stream->forget(gone);
    state.streams.erase(handle);
}

// Positions count 16-bit PCM, so a stereo frame is 4 bytes whatever the decoder delivers.
uint64_t bytesPerFrame(const Stream& stream) { return uint64_t(stream.channels()) * 2; }

}  // namespace

uint32_t BASS_GetVersion() { return succeed(kVersion); }
uint32_t BASS_FX_GetVersion() { return succeed(kVersion); }
int BASS_ErrorGetCode() { return lastError; }

// Device 1 is sinks[0]. Because device is unsigned, 0 fails here. The server is queried on each
// call without the engine lock, since no engine state is touched.
bool BASS_GetDeviceInfo(uint32_t device, BASS_DEVICEINFO* info) {
    std::vector<platform::audio::Sink> sinks;
    if (!platform::audio::listSinks(sinks)) return fail(BASS_ERROR_DRIVER, false);
    if (device < 1 || device > sinks.size() || info == nullptr)
        return fail(BASS_ERROR_DEVICE, false);
    const platform::audio::Sink& sink = sinks[device - 1];
    *info = {sink.description, sink.name, sink.isDefault ? BASS_DEVICE_DEFAULT : 0};
    return succeed(true);
}

bool BASS_Init(int device, uint32_t, uint32_t, void*, const void*) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    // An output that still exists but has lost its server is torn down and opened again; only a
    // live connection is refused.
    if (state.output) {
        // Connection state changes on the output thread, so it is read under the main-loop lock.
        Output::Lock lock(state.output->loop());
        if (state.output->connected()) return fail(BASS_ERROR_ALREADY, false);
    }
    // A lost server: let go of the dead connection and its streams before connecting again.
    state.effects.clear();
    // Streams hold a reference to the Output, so they must be destroyed before the output is
    // reset.
    state.streams.clear();
    state.output.reset();
    int error = BASS_OK;
    state.output = Output::open(device, error);
    if (!state.output) return fail(error, false);
    return succeed(true);
}

// Only BASS_CONFIG_FLOATDSP is accepted, and its value is ignored.
bool BASS_SetConfig(uint32_t option, uint32_t) {
    if (option != BASS_CONFIG_FLOATDSP) return fail(BASS_ERROR_ILLTYPE, false);
    return succeed(true);
}

bool BASS_Free() {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!state.output) return fail(BASS_ERROR_INIT, false);
    state.effects.clear();
    // Effects and streams are cleared before the output for the same reason as in BASS_Init.
    state.streams.clear();
    state.output.reset();
    return succeed(true);
}

float BASS_GetVolume() {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!state.output) return fail(BASS_ERROR_INIT, -1.0f);
    Output::Lock lock(state.output->loop());
    if (!state.output->connected()) return fail(BASS_ERROR_DRIVER, -1.0f);
    return succeed(state.output->volume());
}

bool BASS_SetVolume(float volume) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!state.output) return fail(BASS_ERROR_INIT, false);
    // Written as a negated range test so that NaN is refused as well.
    if (!(volume >= 0.0f && volume <= 1.0f)) return fail(BASS_ERROR_ILLPARAM, false);
    Output::Lock lock(state.output->loop());
    if (!state.output->connected()) return fail(BASS_ERROR_DRIVER, false);
    state.output->setVolume(volume);
    return succeed(true);
}

// The creators differ only in the decoder family passed on.
HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                              uint32_t flags) {
    return createStream(Family::BuiltIn, mem, file, offset, length, flags);
}
HSTREAM BASS_WMA_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Wma, mem, file, offset, length, flags);
}
HSTREAM BASS_APE_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Ape, mem, file, offset, length, flags);
}
HSTREAM BASS_FLAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                   uint32_t flags) {
    return createStream(Family::Flac, mem, file, offset, length, flags);
}
HSTREAM BASS_MPC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Musepack, mem, file, offset, length, flags);
}
HSTREAM BASS_AAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Aac, mem, file, offset, length, flags);
}
HSTREAM BASS_MP4_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Mp4, mem, file, offset, length, flags);
}
HSTREAM BASS_ALAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                   uint32_t flags) {
    return createStream(Family::Alac, mem, file, offset, length, flags);
}
HSTREAM BASS_TTA_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags) {
    return createStream(Family::Tta, mem, file, offset, length, flags);
}
HSTREAM BASS_WV_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                 uint32_t flags) {
    return createStream(Family::WavPack, mem, file, offset, length, flags);
}

bool BASS_StreamFree(HSTREAM handle) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!find(state, handle)) return false;
    freeStream(state, handle);
    return succeed(true);
}

bool BASS_ChannelPlay(uint32_t handle, bool restart) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    int error = BASS_OK;
    if (!stream->play(restart, error)) return fail(error, false);
    return succeed(true);
}

bool BASS_ChannelPause(uint32_t handle) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    int error = BASS_OK;
    if (!stream->pause(error)) return fail(error, false);
    return succeed(true);
}

bool BASS_ChannelStop(uint32_t handle) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    stream->stop();
    return succeed(true);
}

// next 0 leaves follower as nullptr, which takes back any queued continuation.
bool QOR_ChannelSetNext(HSTREAM handle, HSTREAM next) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    Stream* follower = nullptr;
    if (next != 0 && !(follower = find(state, next))) return false;
    if (!stream->queueNext(follower)) return fail(BASS_ERROR_ALREADY, false);
    return succeed(true);
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    // An unknown handle reads as stopped; only the error code tells it apart from a stopped
    // stream.
    if (!stream) return BASS_ACTIVE_STOPPED;
    return succeed(stream->activity());
}

bool BASS_ChannelGetInfo(uint32_t handle, BASS_CHANNELINFO* info) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    if (info == nullptr) return fail(BASS_ERROR_ILLPARAM, false);
    *info = {uint32_t(stream->rate()), uint32_t(stream->channels()), stream->streamType()};
    return succeed(true);
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return uint64_t(-1);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_ILLTYPE, uint64_t(-1));
    // For example, frame 44100 of a stereo stream gives 176400 bytes.
    return succeed(uint64_t(stream->position()) * bytesPerFrame(*stream));
}

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return uint64_t(-1);
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_ILLTYPE, uint64_t(-1));
    return succeed(uint64_t(stream->length()) * bytesPerFrame(*stream));
}

bool BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return false;
    if (mode != BASS_POS_BYTE) return fail(BASS_ERROR_ILLTYPE, false);
    int error = BASS_OK;
    // The division truncates: byte 5 of a stereo stream is frame 1.
    if (!stream->setPosition(int64_t(position / bytesPerFrame(*stream)), error))
        return fail(error, false);
    return succeed(true);
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t bytes) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return -1;
    // A trailing partial frame is dropped before dividing. For example, 176400 bytes of a 44100 Hz
    // stereo stream give 1.0 s.
    return succeed(double(bytes / bytesPerFrame(*stream)) / stream->rate());
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return uint64_t(-1);
    // Written as a negated test so that NaN is refused as well.
    if (!(seconds >= 0)) return fail(BASS_ERROR_ILLPARAM, uint64_t(-1));
    // For example, 1.5 s at 44100 Hz gives 66150 frames, which is 264600 bytes in stereo.
    const auto frames = uint64_t(std::llround(seconds * stream->rate()));
    return succeed(frames * bytesPerFrame(*stream));
}

HFX BASS_ChannelSetFX(uint32_t handle, uint32_t type, int) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!find(state, handle)) return 0;
    if (type != BASS_FX_BFX_VOLUME) return fail<HFX>(BASS_ERROR_ILLTYPE, 0);
    // The priority argument is ignored. The effect takes a number from the shared handle counter.
    const HFX effect = ++state.lastHandle;
    state.effects[effect] = {handle, {}};
    applyEffects(state, handle);
    return succeed(effect);
}

bool BASS_FXSetParameters(HFX effect, const void* parameters) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    const auto found = state.effects.find(effect);
    if (found == state.effects.end()) return fail(BASS_ERROR_HANDLE, false);
    if (parameters == nullptr) return fail(BASS_ERROR_ILLPARAM, false);
    const auto& volume = *static_cast<const BASS_BFX_VOLUME*>(parameters);
    // lChannel is taken as given; only the gain must be finite and not negative.
    if (!std::isfinite(volume.fVolume) || volume.fVolume < 0)
        return fail(BASS_ERROR_ILLPARAM, false);
    found->second.parameters = volume;
    applyEffects(state, found->second.stream);
    return succeed(true);
}

bool BASS_FXGetParameters(HFX effect, void* parameters) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    const auto found = state.effects.find(effect);
    if (found == state.effects.end()) return fail(BASS_ERROR_HANDLE, false);
    if (parameters == nullptr) return fail(BASS_ERROR_ILLPARAM, false);
    *static_cast<BASS_BFX_VOLUME*>(parameters) = found->second.parameters;
    return succeed(true);
}

bool BASS_ChannelRemoveFX(uint32_t handle, HFX effect) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    if (!find(state, handle)) return false;
    const auto found = state.effects.find(effect);
    // An effect set on another stream is refused, as if the effect handle were unknown.
    if (found == state.effects.end() || found->second.stream != handle)
        return fail(BASS_ERROR_HANDLE, false);
    state.effects.erase(found);
    applyEffects(state, handle);
    return succeed(true);
}

int32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
    Engine& state = engine();
    std::lock_guard guard(state.mutex);
    Stream* stream = find(state, handle);
    if (!stream) return -1;
    // Only the 4096-point FFT is served; buffer must hold 2048 floats.
    if (length != BASS_DATA_FFT4096 || buffer == nullptr) return fail(BASS_ERROR_ILLPARAM, -1);
    if (!state.spectrum) state.spectrum = std::make_unique<platform::audio::Spectrum>(kFftSize);
    std::vector<float> samples(kFftSize);
    stream->recentFrames(samples.data(), kFftSize);
    state.spectrum->magnitudes(samples.data(), static_cast<float*>(buffer));
    // 4096 / 2 magnitudes × 4 bytes = 8192.
    return succeed(int32_t(kFftSize / 2 * sizeof(float)));
}
