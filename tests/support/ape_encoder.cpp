// ape_encoder IN.wav OUT.ape: writes the 16-bit PCM of a mono or stereo WAV file as a Monkey's
// Audio file, so that tests can make real .ape files at test time (no Debian package encodes
// the format). It writes the 3.99 layout at the "fast" level: the "MAC " descriptor, the
// header, the seek table and frames of 294912 blocks, each frame holding its CRC and the
// range-coded residuals of the adaptive predictor the decoder runs. It aims at valid files,
// not small ones: no stored WAV header, no MD5, no silent-frame shortcuts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kFileVersion = 3990;
constexpr uint16_t kCompressionFast = 1000;
constexpr uint16_t kFlagCreateWavHeader = 32;  // the decoder makes up the WAV header
constexpr uint32_t kBlocksPerFrame = 73728 * 4;
constexpr uint32_t kDescriptorBytes = 52, kHeaderBytes = 24;

void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
uint32_t get16(const Bytes& in, size_t at) { return in.at(at) | in.at(at + 1) << 8; }
uint32_t get32(const Bytes& in, size_t at) { return get16(in, at) | get16(in, at + 2) << 16; }

// CRC-32 (IEEE, reflected), as zlib computes it.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// -1 for positive, 1 for negative, 0 for zero: the sign the predictor adapts with.
int64_t inverseSign(int64_t x) { return (x < 0) - (x > 0); }

// The range coder: a 31-bit window on the code value; each byte that leaves the window is
// final except for carries, which are added to the bytes already written.
class RangeEncoder {
public:
    // Codes the symbol [low, low + size) out of total.
    void encode(uint32_t total, uint32_t low, uint32_t size) {
        normalize();
        code(range_ / total, low, size);
    }
    // The same with a total of 1 << bits.
    void encodeShift(int bits, uint32_t low, uint32_t size) {
        normalize();
        code(range_ >> bits, low, size);
    }
    // The coded bytes: the window's last state written out in full, so that the decoder
    // never reads past them.
    Bytes finish() {
        for (const int shift : {23, 15, 7}) out_.push_back(uint8_t(low_ >> shift));
        out_.push_back(uint8_t(low_ << 1));
        return out_;
    }

private:
    static constexpr uint32_t kTop = 1u << 31, kBottom = 1u << 23;

    void normalize() {
        while (range_ <= kBottom) {
            out_.push_back(uint8_t(low_ >> 23));
            low_ = (low_ << 8) & (kTop - 1);
            range_ <<= 8;
        }
    }
    void code(uint32_t unit, uint32_t low, uint32_t size) {
        low_ += uint64_t(unit) * low;
        range_ = unit * size;
        if (low_ < kTop) return;
        low_ -= kTop;
        for (size_t i = out_.size(); i-- > 0 && ++out_[i] == 0;) {
        }
    }

    Bytes out_{0};  // the decoder skips the first byte
    uint64_t low_ = 0;
    uint32_t range_ = kTop;
};

// One channel's residuals: a count of pivots, coded with fixed frequencies (63 escapes to a
// 32-bit count), then the remainder below the pivot, which follows the running mean.
class ResidualCoder {
public:
    void encode(RangeEncoder& rc, int32_t value) {
        const uint32_t x = value > 0 ? 2 * uint32_t(value) - 1 : 2 * (0 - uint32_t(value));
        const uint32_t pivot = std::max(sum_ >> 5, 1u);
        const uint32_t overflow = x / pivot, base = x % pivot;
        if (overflow < 21) {
            rc.encodeShift(16, kCounts[overflow], kCounts[overflow + 1] - kCounts[overflow]);
        } else if (overflow < 63) {
            rc.encodeShift(16, 65472 + overflow, 1);
        } else {
            rc.encodeShift(16, 65535, 1);
            rc.encodeShift(16, overflow >> 16, 1);
            rc.encodeShift(16, overflow & 0xFFFF, 1);
        }
        if (pivot < 0x10000) {
            rc.encode(pivot, base, 1);
        } else {
            int bits = 0;
            while (pivot >> bits > 0xFFFF) ++bits;
            rc.encode((pivot >> bits) + 1, base >> bits, 1);
            rc.encode(1u << bits, base & ((1u << bits) - 1), 1);
        }
        sum_ += (x + 1) / 2 - ((sum_ + 16) >> 5);
    }

private:
    static constexpr std::array<uint32_t, 22> kCounts = {
        0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
        65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492, 65493};
    uint32_t sum_ = 16 << 10;
};

// The decoder's adaptive predictor run backwards: for each sample the residual that makes
// the decoder arrive at it, with the state updated as the decoder updates it. Channel 0 of
// stereo (and mono) uses the Y delays, channel 1 the X delays; channel 0 also looks at
// channel 1's last output and channel 1 at channel 0's current one.
class Predictor {
public:
    int32_t stereoResidual(int ch, int32_t sample) {
        const int delayA = ch ? 34 : 50, delayB = ch ? 26 : 42;
        const int adaptA = ch ? 14 : 18, adaptB = ch ? 5 : 10;
        at(delayA) = lastA_[ch];
        at(adaptA) = inverseSign(at(delayA));
        at(delayA - 1) = at(delayA) - at(delayA - 1);
        at(adaptA - 1) = inverseSign(at(delayA - 1));
        int64_t predictionA = 0;
        for (int k = 0; k < 4; ++k) predictionA += at(delayA - k) * coeffsA_[ch][k];

        at(delayB) = filterA_[ch ^ 1] - ((filterB_[ch] * 31) >> 5);
        at(adaptB) = inverseSign(at(delayB));
        at(delayB - 1) = at(delayB) - at(delayB - 1);
        at(adaptB - 1) = inverseSign(at(delayB - 1));
        filterB_[ch] = filterA_[ch ^ 1];
        int64_t predictionB = 0;
        for (int k = 0; k < 5; ++k) predictionB += at(delayB - k) * coeffsB_[ch][k];

        lastA_[ch] = sample - ((filterA_[ch] * 31) >> 5);
        filterA_[ch] = sample;
        const int64_t residual = lastA_[ch] - ((predictionA + (predictionB >> 1)) >> 10);
        const int64_t sign = inverseSign(residual);
        for (int k = 0; k < 4; ++k) coeffsA_[ch][k] += at(adaptA - k) * sign;
        for (int k = 0; k < 5; ++k) coeffsB_[ch][k] += at(adaptB - k) * sign;
        return int32_t(residual);
    }

    int32_t monoResidual(int32_t sample) {
        at(50) = lastA_[0];
        at(49) = at(50) - at(49);
        int64_t prediction = 0;
        for (int k = 0; k < 4; ++k) prediction += at(50 - k) * coeffsA_[0][k];
        lastA_[0] = sample - ((filterA_[0] * 31) >> 5);
        filterA_[0] = sample;
        const int64_t residual = lastA_[0] - (prediction >> 10);
        at(18) = inverseSign(at(50));
        at(17) = inverseSign(at(49));
        const int64_t sign = inverseSign(residual);
        for (int k = 0; k < 4; ++k) coeffsA_[0][k] += at(18 - k) * sign;
        return int32_t(residual);
    }

    // Moves on to the next block, keeping the last 50 values when the history is full.
    void advance() {
        if (++pos_ < kHistory) return;
        std::copy(history_.begin() + kHistory, history_.end(), history_.begin());
        pos_ = 0;
    }

private:
    static constexpr int kHistory = 512, kWindow = 50;
    int64_t& at(int i) { return history_[size_t(pos_ + i)]; }

    std::array<int64_t, kHistory + kWindow> history_{};
    int pos_ = 0;
    int64_t lastA_[2] = {}, filterA_[2] = {}, filterB_[2] = {};
    int64_t coeffsA_[2][4] = {{360, 317, -109, 98}, {360, 317, -109, 98}};
    int64_t coeffsB_[2][5] = {};
};

// One frame: the CRC of its PCM (shifted right, its top bit would announce frame flags)
// and the coded residuals, stored as little-endian 32-bit words of the big-endian stream.
Bytes encodeFrame(const int16_t* pcm, size_t blocks, int channels) {
    RangeEncoder rc;
    Predictor predictor;
    ResidualCoder y, x;
    for (size_t i = 0; i < blocks; ++i) {
        if (channels == 2) {
            const int32_t left = pcm[2 * i], right = pcm[2 * i + 1];
            const int32_t side = right - left, mid = left + side / 2;
            const int32_t residualY = predictor.stereoResidual(0, side);
            const int32_t residualX = predictor.stereoResidual(1, mid);
            y.encode(rc, residualY);
            x.encode(rc, residualX);
        } else {
            y.encode(rc, predictor.monoResidual(pcm[i]));
        }
        predictor.advance();
    }
    // The samples' bytes as the WAV file held them: little-endian, as on the hosts we run on.
    const uint32_t crc = crc32(reinterpret_cast<const uint8_t*>(pcm), blocks * channels * 2) >> 1;
    Bytes stream = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    const Bytes coded = rc.finish();
    stream.insert(stream.end(), coded.begin(), coded.end());
    stream.resize((stream.size() + 3) & ~size_t(3));
    for (size_t i = 0; i < stream.size(); i += 4) {
        std::swap(stream[i], stream[i + 3]);
        std::swap(stream[i + 1], stream[i + 2]);
    }
    return stream;
}

Bytes encodeFile(const std::vector<int16_t>& pcm, int channels, uint32_t sampleRate) {
    const size_t blocks = pcm.size() / size_t(channels);
    if (blocks == 0) throw std::runtime_error("no samples");
    std::vector<Bytes> frames;
    for (size_t first = 0; first < blocks; first += kBlocksPerFrame)
        frames.push_back(encodeFrame(pcm.data() + first * size_t(channels),
                                     std::min<size_t>(kBlocksPerFrame, blocks - first), channels));
    const uint32_t seekTableBytes = uint32_t(4 * frames.size());
    size_t audioBytes = 0;
    for (const Bytes& frame : frames) audioBytes += frame.size();

    Bytes out = {'M', 'A', 'C', ' '};
    put16(out, kFileVersion);
    put16(out, 0);
    for (const uint32_t v :
         {kDescriptorBytes, kHeaderBytes, seekTableBytes, 0u, uint32_t(audioBytes), 0u, 0u})
        put32(out, v);
    out.resize(out.size() + 16);  // no MD5
    put16(out, kCompressionFast);
    put16(out, kFlagCreateWavHeader);
    put32(out, kBlocksPerFrame);
    put32(out, uint32_t(blocks - (frames.size() - 1) * kBlocksPerFrame));
    put32(out, uint32_t(frames.size()));
    put16(out, 16);
    put16(out, uint32_t(channels));
    put32(out, sampleRate);
    size_t offset = out.size() + seekTableBytes;
    for (const Bytes& frame : frames) {
        put32(out, uint32_t(offset));
        offset += frame.size();
    }
    for (const Bytes& frame : frames) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The samples of a 16-bit PCM WAV file; its channels and rate.
std::vector<int16_t> readWav(const Bytes& wav, int& channels, uint32_t& sampleRate) {
    if (wav.size() < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
        std::string(wav.begin() + 8, wav.begin() + 12) != "WAVE")
        throw std::runtime_error("not a WAV file");
    channels = 0;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const std::string id(wav.begin() + long(at), wav.begin() + long(at) + 4);
        const size_t size = std::min<size_t>(get32(wav, at + 4), wav.size() - at - 8);
        if (id == "fmt ") {
            channels = int(get16(wav, at + 10));
            sampleRate = get32(wav, at + 12);
            if (get16(wav, at + 22) != 16 || channels < 1 || channels > 2)
                throw std::runtime_error("only 16-bit mono or stereo PCM is supported");
        } else if (id == "data" && channels) {
            std::vector<int16_t> pcm(size / 2);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(get16(wav, at + 8 + 2 * i));
            return pcm;
        }
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("no format or data chunk");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ape_encoder IN.wav OUT.ape\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const Bytes wav{std::istreambuf_iterator<char>(in), {}};
        int channels = 0;
        uint32_t sampleRate = 0;
        const std::vector<int16_t> pcm = readWav(wav, channels, sampleRate);
        const Bytes ape = encodeFile(pcm, channels, sampleRate);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ape.data()), std::streamsize(ape.size()));
        if (!out.flush()) throw std::runtime_error("cannot write the output file");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ape_encoder: %s\n", e.what());
        return 1;
    }
    return 0;
}
