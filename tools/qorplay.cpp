// qorplay: plays one audio file through the audio engine.
//
//   qorplay [--device N] [--gain FACTOR] [--quiet] FILE
//
// Prints the time from opening the stream to its first sound reaching the device, then the
// position once a second, and ends when the file has played. Exit status 1 on errors.

#include "platform/audio_engine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Creator = HSTREAM (*)(bool, const void*, uint64_t, uint64_t, uint32_t);

// The creator for a file, chosen by its name's extension as the player does.
Creator creatorFor(const std::string& path) {
    // The extension is the text after the last dot, or empty without a dot; either way, anything
    // that matches no case falls through to the generic creator.
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    // Lowercasing lets "FLAC" and "Flac" match; the cast to unsigned char avoids passing a
    // negative char to tolower, which is undefined.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "wma") return BASS_WMA_StreamCreateFile;
    if (extension == "ape") return BASS_APE_StreamCreateFile;
    if (extension == "flac") return BASS_FLAC_StreamCreateFile;
    if (extension == "mpc") return BASS_MPC_StreamCreateFile;
    if (extension == "aac") return BASS_AAC_StreamCreateFile;
    if (extension == "m4a" || extension == "m4b" || extension == "mp4")
        return BASS_MP4_StreamCreateFile;
    if (extension == "tta") return BASS_TTA_StreamCreateFile;
    if (extension == "wv") return BASS_WV_StreamCreateFile;
    return BASS_StreamCreateFile;
}

// Truncates to whole seconds, and minutes are not wrapped into hours: 3725.9 gives "62:05".
std::string timeText(double seconds) {
    const auto whole = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Reports BASS's code for the last failed call and returns 1, so main can write "return
// failure(...)".
int failure(const char* what) {
    std::fprintf(stderr, "qorplay: %s (error %d)\n", what, BASS_ErrorGetCode());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int device = -1;
    float gain = 1.0f;
    bool quiet = false;
    std::string path;
    // --device and --gain take the next argument only when one follows; otherwise they fall
    // through to usage, as do unknown options and a second file. atoi and strtof give 0 for junk.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
            device = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--gain") == 0 && i + 1 < argc) {
            gain = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (argv[i][0] != '-' && path.empty()) {
            path = argv[i];
        } else {
            std::fprintf(stderr, "usage: qorplay [--device N] [--gain FACTOR] [--quiet] FILE\n");
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: qorplay [--device N] [--gain FACTOR] [--quiet] FILE\n");
        return 2;
    }
    if (!BASS_Init(device)) return failure("cannot open the sound device");
    // The clock starts before the stream is created, so the reported time includes opening the
    // file.
    const auto opened = std::chrono::steady_clock::now();
    HSTREAM stream = creatorFor(path)(false, path.c_str(), 0, 0, 0);
    // An .m4a, .m4b or .mp4 file that the MP4 creator rejects gets a second try with the ALAC
    // creator.
    if (stream == 0 && creatorFor(path) == BASS_MP4_StreamCreateFile)
        stream = BASS_ALAC_StreamCreateFile(false, path.c_str(), 0, 0, 0);
    if (stream == 0) return failure("cannot open the file");
    // A gain of exactly 1 adds no effect. If BASS_ChannelSetFX fails, its 0 handle makes
    // BASS_FXSetParameters fail too, so one check covers both calls.
    if (gain != 1.0f) {
        const BASS_BFX_VOLUME volume{0, gain};
        if (!BASS_FXSetParameters(BASS_ChannelSetFX(stream, BASS_FX_BFX_VOLUME, 0), &volume))
            return failure("cannot set the gain");
    }
    if (!BASS_ChannelPlay(stream, false)) return failure("cannot play");

    // Polls every 0.5 ms until the byte position leaves 0; the check for a stopped channel keeps a
    // stream that never sounds from hanging here.
    while (BASS_ChannelGetPosition(stream, BASS_POS_BYTE) == 0 &&
           BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const std::chrono::duration<double, std::milli> firstSound =
        std::chrono::steady_clock::now() - opened;
    std::printf("first sound after %.1f ms\n", firstSound.count());
    std::fflush(stdout);

    // The length is read once, since it does not change while the stream plays.
    const double length = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, 0));
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // With --quiet the loop still waits each second until playback stops; it only skips
        // printing.
        if (quiet) continue;
        const double position =
            BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
        std::printf("%s / %s\n", timeText(position).c_str(), timeText(length).c_str());
        std::fflush(stdout);
    }
    // Once the channel has stopped, the error code of the last call decides the exit status:
    // BASS_OK gives 0.
    const int code = BASS_ErrorGetCode();
    BASS_Free();
    return code == BASS_OK ? 0 : failure("playback failed");
}
