#pragma once

#include <cstdint>

// The arithmetic of playing time, compression ratio and bit rate that the analyses share.

// The bytes of a WAV file's header, counted with the PCM in the ratio of some formats.
constexpr int WavHeaderBytes = 44;

// Seconds that `samples` samples (per channel) play at sampleRate; 0 without a rate.
inline double PlayingSeconds(int64_t samples, int32_t sampleRate) {
    return sampleRate > 0 ? double(samples) / sampleRate : 0;
}

// The bytes of the same audio as uncompressed PCM.
inline double PcmBytes(int64_t samples, int32_t channels, int32_t bitsPerSample) {
    return double(samples) * channels * bitsPerSample / 8;
}

// The file's size in percent of pcmBytes; 0 without PCM to compare with.
inline double CompressionRatio(int64_t fileSize, double pcmBytes) {
    return pcmBytes > 0 ? fileSize / pcmBytes * 100 : 0;
}

// kbit/s of audioBytes that play for `seconds`.
inline double KbitRate(double audioBytes, double seconds) {
    return audioBytes * 8 / seconds / 1000;
}

// The bit rate of uncompressed PCM in whole kbit/s.
inline double PcmKbitRate(int32_t bitsPerSample, int32_t sampleRate, int32_t channels) {
    return double(int64_t(bitsPerSample) * sampleRate * channels / 1000);
}
