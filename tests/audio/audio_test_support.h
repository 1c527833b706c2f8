/*
 * Shared helpers for the audio tests: path builders for generated fixtures and the shared corpus,
 * raw file read and write, and byte builders for ID3v2, APEv2, FLAC, Vorbis-comment and picture
 * structures. The builders compose from the same integer encoders: flacFile takes (type, body)
 * blocks such as vorbisComments or pictureBlock output, and id3v2Tag wraps frames made by txxx or
 * comm. AudioTest gives each test one TAudioFile whose temporary folder is redirected in SetUp,
 * before the test body reads anything.
 */
#pragma once

#include "audio/audio_file.h"
#include "tests/support/test_environment.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Fixtures made by make_fixtures.py at test time, the shared corpus, and small files built
// byte by byte for one edge case each.
namespace audiotest {

inline QString fixture(const QString& name) {
    return QStringLiteral(QOR_AUDIO_FIXTURES "/") + name;
}

inline QString corpus(const QString& name) {
    return QStringLiteral(QOR_SOURCE_DIR "/../shared/corpus/audio/") + name;
}

// If the open fails, this records a non-fatal failure and still returns what QFile::readAll yields
// on an unopened file, an empty array, so the test goes on and fails at its own comparison.
inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

// Files land under "files/" in the test environment, and the returned full path is what the tests
// hand to the reader.
inline QString write(const QString& name, const QByteArray& bytes) {
    return testenv::writeFile(QStringLiteral("files/") + name, bytes);
}

// Only the low 8 bits of each value are kept, so the encoders below can pass shifted words
// unmasked: be32(0x12345678) gives 12 34 56 78.
inline QByteArray bytes(std::initializer_list<uint32_t> values) {
    QByteArray b;
    for (uint32_t v : values) b += char(v & 0xFF);
    return b;
}

// Little-endian means low byte first: le16(0x1234) gives 34 12, and le32 joins the low and the
// high halves in that order.
inline QByteArray le16(uint16_t v) { return bytes({v, uint32_t(v >> 8)}); }
inline QByteArray le32(uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); }
inline QByteArray be32(uint32_t v) { return bytes({v >> 24, v >> 16, v >> 8, v}); }
// Drops the top byte of the 32-bit form, so be24(34) gives 00 00 22, the 3-byte length FLAC block
// headers use.
inline QByteArray be24(uint32_t v) { return be32(v).mid(1); }

// An ID3v2.3 tag of the given frames.
inline QByteArray id3v2Tag(const QByteArray& frames) {
    // The size is written synchsafe, 7 bits per byte, so it can never contain a byte that looks
    // like a sync: 200 frames bytes become 00 00 01 48. Sizes must stay below 2^28.
    const uint32_t n = uint32_t(frames.size());
    return QByteArray("ID3\x03\x00\x00", 6) +
           bytes({(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127}) + frames;
}

inline QByteArray id3v2Frame(const char* id, const QByteArray& body) {
    // An ID3v2.3 frame header is the 4-byte id, a plain (not synchsafe) big-endian body size and
    // two zero flag bytes.
    return QByteArray(id, 4) + be32(uint32_t(body.size())) + QByteArray(2, '\0') + body;
}

inline QByteArray txxx(const QByteArray& description, const QByteArray& value) {
    // The leading zero byte selects ISO-8859-1 text, and a zero byte ends the description before
    // the value.
    return id3v2Frame("TXXX", '\0' + description + '\0' + value);
}

inline QByteArray comm(const QByteArray& description, const QByteArray& text) {
    return id3v2Frame("COMM", QByteArray("\0eng", 4) + description + '\0' + text);
}

// An APEv2 tag with header and footer holding text items.
inline QByteArray apeTag(const QList<std::pair<QByteArray, QByteArray>>& items) {
    // Each item is its value length, zero item flags, the key, a terminating zero byte and the
    // value.
    QByteArray body;
    for (const auto& [key, value] : items)
        body += le32(uint32_t(value.size())) + le32(0) + key + '\0' + value;
    auto block = [&](uint32_t flags) {
        // The 32-byte block holds the size of items plus one block, since the APEv2 size excludes
        // the header. The footer's size field sits 20 bytes from the tag's end and its version 24
        // bytes from it, which the WavPack tests rely on.
        return QByteArray("APETAGEX") + le32(2000) + le32(uint32_t(body.size() + 32)) +
               le32(uint32_t(items.size())) + le32(flags) + QByteArray(8, '\0');
    };
    // The two flag words differ in one bit, which marks the first block as the header. Both have
    // the top bit set, announcing that a header exists.
    return block(0xA0000000u) + body + block(0x80000000u);
}

// A FLAC file: STREAMINFO, the given further blocks (type, body), a frame sync.
inline QByteArray flacFile(uint64_t samples, const QList<std::pair<int, QByteArray>>& blocks,
                           int sampleRate = 44100, int channels = 2) {
    // Bytes 10 to 17 of the 34-byte STREAMINFO pack a 20-bit sample rate, 3 bits of channels minus
    // one, 5 bits of sample size minus one and a 36-bit sample count. For 44100 (0xAC44) and 2
    // channels, bytes 10 to 12 become 0A C4 42.
    QByteArray info(34, '\0');
    info[10] = char(sampleRate >> 12);
    info[11] = char(sampleRate >> 4);
    info[12] = char(((sampleRate & 15) << 4) | ((channels - 1) << 1));  // 16 bits: high bit 0
    // The top nibble holds the low four bits of 15 (16-bit samples), and the low nibble holds bits
    // 32 to 35 of the sample count. The low 32 bits follow in bytes 14 to 17.
    info[13] = char((15 << 4) | ((samples >> 32) & 15));
    const QByteArray low = be32(uint32_t(samples));
    info.replace(14, 4, low);
    QByteArray file = "fLaC";
    // STREAMINFO is block type 0, so its header byte is just the last-block flag 0x80, set only
    // when no further blocks follow.
    file += char(blocks.isEmpty() ? 0x80 : 0) + be24(34) + info;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const bool last = i == blocks.size() - 1;
        file += char((last ? 0x80 : 0) | blocks[i].first) +
                be24(uint32_t(blocks[i].second.size())) + blocks[i].second;
    }
    // The metadata ends at offset 42 plus the further blocks, where a frame starting with the FF
    // F8 sync follows. Readers that check for it find it right after the last block.
    return file + QByteArray("\xFF\xF8\x69\x08", 4) + QByteArray(64, '\0');
}

inline QByteArray vorbisComments(const QList<QByteArray>& comments,
                                 const QByteArray& vendor = "test") {
    // Unlike FLAC block headers, Vorbis comment lengths and the comment count are little-endian.
    QByteArray block = le32(uint32_t(vendor.size())) + vendor + le32(uint32_t(comments.size()));
    for (const QByteArray& c : comments) block += le32(uint32_t(c.size())) + c;
    return block;
}

inline QByteArray pictureBlock(const QByteArray& mime, const QByteArray& data) {
    // Picture type 3 is the front cover. The fields are the MIME type, an empty description, a 1×1
    // size at 24-bit depth, no palette colours, then the image bytes.
    return be32(3) + be32(uint32_t(mime.size())) + mime + be32(0) + be32(1) + be32(1) + be32(24) +
           be32(0) + be32(uint32_t(data.size())) + data;
}

// Every test reads into a folder of its own, so extracted covers do not meet.
class AudioTest : public ::testing::Test {
protected:
    // Both the environment variable and the reader point at the same per-test folder, so any cover
    // the reader extracts lands there.
    void SetUp() override {
        QDir().mkpath(testenv::path("tmp"));
        qputenv("TMPDIR", QFile::encodeName(testenv::path("tmp")));
        reader.TmpDir = testenv::path("tmp") + "/";
    }
    bool read(const QString& path) { return reader.ReadFromFile(path); }
    // One reader serves all reads within a test, which is what lets
    // SecondReadLeavesNothingOfTheFirst check for leftover state.
    TAudioFile reader;
};

}  // namespace audiotest
