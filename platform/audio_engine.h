#pragma once

#include <cstdint>
#include <string>

// The audio engine: decodes audio files with FFmpeg and plays them through the sound server's
// PulseAudio interface (PipeWire offers the same). Its calls keep the names, arguments and
// results that the player was written against: handles, byte positions, error codes and the
// version 2.4.
//
// Threads and blocking
//   - Call the engine from one thread, the program's main thread. Every call returns at once
//     except BASS_GetDeviceInfo and BASS_Init, which wait for the sound server's answer (at
//     most two seconds each); the stream creators, which open the file and decode its first
//     packet to prove it; and BASS_StreamFree / BASS_Free, which wait for the stream's
//     decoder thread to finish its current packet.
//   - BASS_Init starts the output thread (PulseAudio's threaded main loop); it talks to the
//     server and follows the device's volume.
//   - Each stream has a decoder thread of its own from creation to BASS_StreamFree. It decodes
//     one packet ahead and hands the samples to the server as it asks for them, applying the
//     volume effect on the way; the server's buffer holds 100 ms, so a gain change is heard
//     within that.
//   - Pause, stop and set position act on the server's stream at once and are heard within
//     those 100 ms.
//   - One lock (the output's main-loop lock) guards each stream's output state; the decoder
//     thread holds it only while it hands a packet to the server.
//
// Handles
//   - Stream and effect handles are non-zero numbers that are never reused. The engine owns
//     what they name; BASS_StreamFree frees a stream with its effects, BASS_Free frees all
//     streams. A freed or unknown handle gives BASS_ERROR_HANDLE, never a crash.
//
// Errors
//   - A failing call returns 0, false or -1 and records a code that BASS_ErrorGetCode returns
//     (the codes below); a call that succeeds records BASS_OK.
//
// Devices
//   - Devices 1, 2, 3, ... are the sound server's sinks in the order it lists them; their names
//     are the sinks' descriptions. Device -1 is the server's default sink.
//   - If the server goes away, calls that need it fail with BASS_ERROR_DRIVER and streams read
//     as stopped; once it is back, BASS_Init connects again.
//
// Positions
//   - Positions and lengths are bytes of the decoded audio as 16-bit PCM at the stream's own
//     rate and channel count. The position is what is being heard now; after the last
//     sample has been heard the stream reads as stopped.

using HSTREAM = uint32_t;
using HFX = uint32_t;

enum : int {
    BASS_OK = 0,
    BASS_ERROR_MEM = 1,        // out of memory
    BASS_ERROR_FILEOPEN = 2,   // the file could not be opened (missing, unreadable, empty)
    BASS_ERROR_DRIVER = 3,     // no sound server, or the connection to it was lost
    BASS_ERROR_HANDLE = 5,     // unknown or freed handle
    BASS_ERROR_POSITION = 7,   // position beyond the end of the stream
    BASS_ERROR_INIT = 8,       // BASS_Init has not been called successfully
    BASS_ERROR_START = 9,      // the server refused to start the playback stream
    BASS_ERROR_ALREADY = 14,   // already initialised, already paused
    BASS_ERROR_ILLTYPE = 19,   // unknown effect type
    BASS_ERROR_ILLPARAM = 20,  // an argument is not valid
    BASS_ERROR_DEVICE = 23,    // no such device
    BASS_ERROR_NOPLAY = 24,    // the channel is not playing
    BASS_ERROR_DECODE = 38,    // the file's audio could not be decoded
    BASS_ERROR_FILEFORM = 41,  // the file's format is not one this creator decodes
    BASS_ERROR_UNKNOWN = -1,
};

constexpr uint32_t BASS_UNICODE = 0x80000000;  // the path is UTF-16 (char16_t), else UTF-8
constexpr uint32_t BASS_CONFIG_FLOATDSP = 9;   // effects always run in floating point here
constexpr uint32_t BASS_POS_BYTE = 0;
constexpr uint32_t BASS_FX_BFX_VOLUME = 0x10003;
constexpr uint32_t BASS_DATA_FFT4096 = 0x80000004;  // 2048 float magnitudes
constexpr uint32_t BASS_ACTIVE_STOPPED = 0;
constexpr uint32_t BASS_ACTIVE_PLAYING = 1;
constexpr uint32_t BASS_ACTIVE_STALLED = 2;
constexpr uint32_t BASS_ACTIVE_PAUSED = 3;

// Stream types reported by BASS_ChannelGetInfo (ctype).
enum : uint32_t {
    BASS_CTYPE_STREAM_OGG = 0x10002,
    BASS_CTYPE_STREAM_MP1 = 0x10003,
    BASS_CTYPE_STREAM_MP2 = 0x10004,
    BASS_CTYPE_STREAM_MP3 = 0x10005,
    BASS_CTYPE_STREAM_WMA = 0x10300,
    BASS_CTYPE_STREAM_WV = 0x10500,
    BASS_CTYPE_STREAM_APE = 0x10700,
    BASS_CTYPE_STREAM_FLAC = 0x10900,
    BASS_CTYPE_STREAM_MPC = 0x10a00,
    BASS_CTYPE_STREAM_AAC = 0x10b00,
    BASS_CTYPE_STREAM_MP4 = 0x10b01,
    BASS_CTYPE_STREAM_ALAC = 0x10e00,
    BASS_CTYPE_STREAM_TTA = 0x10f00,
    BASS_CTYPE_STREAM_WAV = 0x50001,
};

struct BASS_DEVICEINFO {
    std::string name;    // the sink's description
    std::string driver;  // the sink's name
    uint32_t flags = 0;  // BASS_DEVICE_DEFAULT when it is the server's default sink
};
constexpr uint32_t BASS_DEVICE_DEFAULT = 2;

struct BASS_CHANNELINFO {
    uint32_t freq = 0;   // sample rate
    uint32_t chans = 0;  // channel count
    uint32_t ctype = 0;  // BASS_CTYPE_STREAM_...
};

// The volume effect's parameters: lChannel 0 or -1 applies to all channels, otherwise a set
// of channel bits (1 = first, 2 = second, 4 = third, ...); fVolume multiplies the samples.
struct BASS_BFX_VOLUME {
    int lChannel = 0;
    float fVolume = 1.0f;
};

uint32_t BASS_GetVersion();     // 0x02040000 and up
uint32_t BASS_FX_GetVersion();  // 0x02040000 and up
int BASS_ErrorGetCode();        // code of the calling thread's last call

bool BASS_GetDeviceInfo(uint32_t device, BASS_DEVICEINFO* info);
// Opens output on a device; freq, flags, window and class id are accepted and not needed.
bool BASS_Init(int device, uint32_t freq = 44100, uint32_t flags = 0, void* window = nullptr,
               const void* clsid = nullptr);
bool BASS_SetConfig(uint32_t option, uint32_t value);
bool BASS_Free();

// The device's master level (its sink volume, 0.0 to 1.0), following changes made by others.
float BASS_GetVolume();  // -1 on failure
bool BASS_SetVolume(float volume);

// Stream creators. file is a path: UTF-16 (const char16_t*) with BASS_UNICODE in flags, else
// UTF-8. mem must be false, offset and length 0 (the whole file). Each creator decodes its own
// formats and refuses others with BASS_ERROR_FILEFORM; BASS_StreamCreateFile takes MPEG audio,
// Ogg Vorbis and WAV.
HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                              uint32_t flags);
HSTREAM BASS_WMA_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
HSTREAM BASS_APE_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
HSTREAM BASS_FLAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                   uint32_t flags);
HSTREAM BASS_MPC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
HSTREAM BASS_AAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
// MP4 takes AAC in an MP4 file and refuses Apple Lossless, which BASS_ALAC_StreamCreateFile takes.
HSTREAM BASS_MP4_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
HSTREAM BASS_ALAC_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                   uint32_t flags);
HSTREAM BASS_TTA_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                  uint32_t flags);
HSTREAM BASS_WV_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                                 uint32_t flags);
bool BASS_StreamFree(HSTREAM handle);

// Starts or resumes output; restart plays from the start. A stream that has ended plays again
// from the start.
bool BASS_ChannelPlay(uint32_t handle, bool restart);
bool BASS_ChannelPause(uint32_t handle);
// Stops output and drops what is buffered; the position stays, and play resumes there.
bool BASS_ChannelStop(uint32_t handle);
uint32_t BASS_ChannelIsActive(uint32_t handle);  // BASS_ACTIVE_...
bool BASS_ChannelGetInfo(uint32_t handle, BASS_CHANNELINFO* info);

// mode must be BASS_POS_BYTE; -1 on failure.
uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
bool BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode);
double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t bytes);  // negative on failure
uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds);

// Gapless continuation, an addition of this engine: next plays right after handle's last frame
// on handle's server stream, with no gap and no click between them, provided handle's decoder
// has not given its last frame before this call (queue a few seconds ahead). A next of another
// rate or channel count is converted to handle's, from its start on; its rate and length then
// read as handle's. handle reads as stopped once its last frame has been heard; next reads as
// playing from then on. next must be a stream that has not played; 0 takes the order back.
// Freeing next takes it back too; freeing handle after the hand-over leaves next playing.
bool QOR_ChannelSetNext(HSTREAM handle, HSTREAM next);

// Only BASS_FX_BFX_VOLUME; the priority is not used (there is one effect type).
HFX BASS_ChannelSetFX(uint32_t handle, uint32_t type, int priority);
bool BASS_FXSetParameters(HFX effect, const void* parameters);  // a BASS_BFX_VOLUME
bool BASS_FXGetParameters(HFX effect, void* parameters);
bool BASS_ChannelRemoveFX(uint32_t handle, HFX effect);

// BASS_DATA_FFT4096: the magnitudes of a 4096-sample FFT (Hann window, channels mixed) of the
// sound being heard now, 2048 floats; a full-scale sine reads about 1.0 in its bin. Returns the
// bytes written, -1 on failure.
int32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);
