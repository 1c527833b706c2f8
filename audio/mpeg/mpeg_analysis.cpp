/*
 * Reads an MP3 file: TagLib gives the stream properties and tags, while the first frame's
 * Xing/Info, VBRI and LAME headers are read directly for the encoder, bit-rate mode, frame count
 * and gapless delay and padding. AnalyzeMpeg takes the duration from the frame count less delay
 * and padding when a header gives one, and otherwise estimates it from the bit rate and the
 * audio's byte span. An MD5 of the bytes between the tags is made on request, and ID3v2 frames are
 * read last.
 */
#include "audio/id3v2/id3v2_reader.h"
#include "audio/mpeg/mpeg.h"
#include "audio/toolkit/stream_arithmetic.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>

#include <QCryptographicHash>

namespace {

using namespace TagLib;

QString versionText(const MPEG::Properties& p) {
    static const char* const Versions[] = {"MPEG 1", "MPEG 2", "MPEG 2.5"};
    static const char* const Layers[] = {"", "Layer I", "Layer II", "Layer III"};
    // A layer outside 1 to 3 gets no layer text.
    const int layer = p.layer() >= 1 && p.layer() <= 3 ? p.layer() : 0;
    return QString("%1 %2").arg(Versions[p.version()], Layers[layer]);
}

QString channelModeText(MPEG::Header::ChannelMode mode) {
    switch (mode) {
        case MPEG::Header::Stereo: return "Stereo";
        case MPEG::Header::JointStereo: return "Joint Stereo";
        case MPEG::Header::DualChannel: return "Dual Channel";
        case MPEG::Header::SingleChannel: return "Mono";
    }
    return "Unknown";
}

// Where a Xing/Info header sits after the first frame's 4-byte header.
int xingOffset(const MPEG::Properties& p) {
    // The side information after the 4-byte header sets the offset: MPEG 1 has 32 bytes for stereo
    // and 17 for mono, MPEG 2 and 2.5 have 17 and 9, giving 36, 21, 21 and 13.
    const bool mono = p.channelMode() == MPEG::Header::SingleChannel;
    if (p.version() == MPEG::Header::Version1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

int samplesPerFrame(const MPEG::Properties& p) {
    if (p.layer() == 1) return 384;
    if (p.layer() == 3 && p.version() != MPEG::Header::Version1) return 576;
    return 1152;
}

struct FirstFrameFacts {
    QString encoder;
    bool vbr = false;
    // Stays -1 when no header gives a frame count, which sends the duration to the bit-rate
    // estimate.
    int64_t frames = -1;  // from a Xing/Info or VBRI header
    int delay = 0, padding = 0;
};

// A LAME tag: a 9-character encoder text ("LAME3.100", "Lavc59.37") and, for LAME 3.90
// and later, the encoder delay and padding that gapless playback leaves out.
void readLameTag(const QByteArray& lame, FirstFrameFacts& facts) {
    QByteArray encoder = lame.left(9);
    while (!encoder.isEmpty() && (encoder.back() < 0x20 || encoder.back() > 0x7e)) encoder.chop(1);
    for (char c : encoder)
        if (c < 0x20 || c > 0x7e) return;
    facts.encoder = QString::fromLatin1(encoder).trimmed();
    const bool lameVersion = encoder.startsWith("LAME") || encoder.startsWith("L3.99");
    if (lameVersion && encoder.mid(4) >= "3.90" && lame.size() >= 24) {
        // Three bytes at offset 21 hold two 12-bit numbers: 0x2401F0 gives a delay of 0x240 = 576
        // and padding of 0x1F0 = 496.
        const uint32_t delayPadding = be24(lame, 21);
        facts.delay = static_cast<int>(delayPadding >> 12);
        facts.padding = static_cast<int>(delayPadding & 0xFFF);
    }
}

// The Xing/Info or VBRI header of the first frame. "Xing" and "VBRI" streams vary in bit
// rate, "Info" streams do not.
FirstFrameFacts readFirstFrame(ByteSource& file, int64_t frameStart, const MPEG::Properties& p) {
    FirstFrameFacts facts;
    // 400 bytes cover every offset read below: the VBRI frame count ends at 54, and a Xing header
    // with all four flags ends its LAME part at 36 + 8 + 112 + 24 = 180.
    const QByteArray frame = file.read(frameStart, 400);
    const int x = xingOffset(p);
    const QByteArray marker = frame.mid(x, 4);
    // VBRI is looked for 32 bytes past the header whatever the version and channels, and it is
    // checked before Xing/Info.
    if (frame.mid(36, 4) == "VBRI") {
        facts.vbr = true;
        facts.frames = be32(frame, 36 + 14);
        return facts;
    }
    if (marker != "Xing" && marker != "Info") return facts;
    facts.vbr = marker == "Xing";
    const uint32_t flags = be32(frame, x + 4);
    int at = x + 8;
    // Flag 1 means a frame count follows, 2 a byte count, 4 a 100-byte seek table and 8 a quality
    // value; only the frame count is kept, the others are skipped to reach the LAME tag.
    if (flags & 1) {
        facts.frames = be32(frame, at);
        at += 4;
    }
    if (flags & 2) at += 4;
    if (flags & 4) at += 100;
    if (flags & 8) at += 4;
    readLameTag(frame.mid(at, 24), facts);
    return facts;
}

// The MD5 of the audio frames: everything between the ID3v2 tag and the APE and ID3v1 tags.
QString audioMd5(ByteSource& file, const FileInfo& info) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The range ends before the ID3v1 and APE tags; 1 MiB chunks keep memory bounded, and an empty
    // read ends the loop early.
    const int64_t end = info.FileSize - info.ID3v1Size - info.APEsize;
    for (int64_t pos = info.ID3v2Size; pos < end;) {
        const QByteArray chunk = file.read(pos, std::min<int64_t>(1 << 20, end - pos));
        if (chunk.isEmpty()) break;
        hash.addData(chunk);
        pos += chunk.size();
    }
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

void AnalyzeMpeg(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    const std::unique_ptr<IOStream> stream = file.tagLibStream();
    // Audio properties are read at average accuracy, with the default ID3v2 frame factory.
    MPEG::File mpeg(stream.get(), ID3v2::FrameFactory::instance(), true, AudioProperties::Average);
    const MPEG::Properties* p = mpeg.isValid() ? mpeg.audioProperties() : nullptr;
    if (!p || p->sampleRate() <= 0) throw AudioError("Not a valid mp3-file");
    FindTags(file, info);
    info.SampleRate = p->sampleRate();
    info.ChannelMode = channelModeText(p->channelMode());
    info.Channels = p->channels();
    info.Version = versionText(*p);
    const FirstFrameFacts facts = readFirstFrame(file, mpeg.firstFrameOffset(), *p);
    info.Encoder = facts.encoder;
    info.BitRateVBR = facts.vbr;
    info.BitRate = p->bitrate();
    const int64_t audioEnd = info.FileSize - info.ID3v1Size - info.APEsize;
    if (facts.frames >= 0) {
        // For example, 1000 frames of MPEG 1 Layer III at 1152 samples, with delay 576 and padding
        // 496, give 1150928 samples; a negative total is raised to 0.
        const int64_t samples = facts.frames * samplesPerFrame(*p) - facts.delay - facts.padding;
        info.Duration = float(PlayingSeconds(std::max<int64_t>(0, samples), info.SampleRate));
    } else if (info.BitRate > 0) {
        // Without a frame count, the bytes from the first frame to the end tags at the stated bit
        // rate give the length: 4,000,000 bytes at 128 kbit/s give 250 seconds.
        info.Duration = float((audioEnd - mpeg.firstFrameOffset()) * 8 / (info.BitRate * 1000));
    }
    info.APEexist = mpeg.hasAPETag();
    info.ID3v2exist = mpeg.hasID3v2Tag();
    // Clearing the size here also moves the MD5's start to byte 0 when TagLib finds no ID3v2 tag.
    if (!info.ID3v2exist) info.ID3v2Size = 0;
    if (ctx.computeMd5) info.MD5value = audioMd5(file, info);
    if (info.ID3v2exist) ReadId3v2Tags(ctx, mpeg.ID3v2Tag());
}
