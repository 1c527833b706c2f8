/*
 * Fills the analysis record of a WAV file from TagLib's RIFF reader over the file's ByteSource.
 * Audio properties give size, duration, rate, channels and bit rate, the format code gives the
 * version text, and each INFO field whose chunk ID is in InfoChunks goes into its tag slot.
 */
#include "audio/riff/info_chunks.h"
#include "audio/riff/riff.h"
#include "audio/toolkit/tag_location.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

namespace {

using namespace TagLib;

// The format code's name, followed by the sample size when it is known: code 1 with 16 bits gives
// "PCM 16 bit", and an unlisted code 9 with 0 bits gives just "Format 9".
QString formatText(const RIFF::WAV::Properties& p) {
    QString name;
    switch (p.format()) {
        case 1: name = "PCM"; break;
        case 2: name = "Microsoft ADPCM"; break;
        case 3: name = "IEEE float"; break;
        case 6: name = "A-law"; break;
        case 7: name = "µ-law"; break;
        case 0xFFFE: name = "Extensible"; break;
        default: name = QString("Format %1").arg(p.format());
    }
    return p.bitsPerSample() > 0 ? QString("%1 %2 bit").arg(name).arg(p.bitsPerSample()) : name;
}

}  // namespace

void AnalyzeWav(AnalysisContext& ctx) {
    FileInfo& info = ctx.info;
    ByteSource file(ctx.fileName);
    // Declared after `file` and before `wav`, so it is destroyed after the TagLib file that reads
    // through it and before the source whose descriptor it uses.
    const std::unique_ptr<IOStream> stream = file.tagLibStream();
    RIFF::WAV::File wav(stream.get(), true, AudioProperties::Average);
    const RIFF::WAV::Properties* p = wav.isValid() ? wav.audioProperties() : nullptr;
    if (!p || p->sampleRate() <= 0) throw AudioError("Not a valid wav-file");
    info.FileSize = wav.length();
    // Milliseconds become seconds: 183500 gives 183.5.
    info.Duration = float(p->lengthInMilliseconds() / 1000.0);
    info.SampleRate = p->sampleRate();
    info.Channels = p->channels();
    info.ChannelMode = ChannelCountText(info.Channels);
    info.Version = formatText(*p);
    info.BitRate = p->bitrate();
    info.ID3v2exist = wav.hasID3v2Tag();
    if (info.ID3v2exist) info.ID3v2Size = wav.ID3v2Tag()->header()->completeTagSize();
    if (!wav.hasInfoTag()) return;
    // INFO IDs that are not in InfoChunks are ignored, and slots whose chunk is absent keep
    // whatever they held.
    for (const auto& [id, text] : wav.InfoTag()->fieldListMap())
        for (const auto& [slot, name] : InfoChunks)
            if (id == name) info.Tag.FieldData[slot] = toQString(text);
}
