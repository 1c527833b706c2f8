#pragma once

#include <QString>

class TAudioFile;

// One save and one removal per format. Each runs the format's analysis on the file first,
// returns false with the file's ErrorMsg set on failure, and never leaves the file damaged.
using TagWriter = bool (*)(TAudioFile& audio, const QString& fileName);

// Through the ID3v2 and ID3v1 tags (mpeg/, tta/).
bool SaveMpegTag(TAudioFile& audio, const QString& fileName);
bool RemoveMpegTag(TAudioFile& audio, const QString& fileName);
bool SaveTtaTag(TAudioFile& audio, const QString& fileName);
bool RemoveTtaTag(TAudioFile& audio, const QString& fileName);
// Through the tag library's MP4, ASF and RIFF classes (mp4/, asf/, riff/).
bool SaveMp4Tag(TAudioFile& audio, const QString& fileName);
bool RemoveMp4Tag(TAudioFile& audio, const QString& fileName);
bool SaveWmaTag(TAudioFile& audio, const QString& fileName);
bool RemoveWmaTag(TAudioFile& audio, const QString& fileName);
bool SaveWavTag(TAudioFile& audio, const QString& fileName);
bool RemoveWavTag(TAudioFile& audio, const QString& fileName);
// APEv2: Monkey's Audio, Musepack, AAC, WavPack (ape/ape_tag_writer.cpp).
bool SaveApeTag(TAudioFile& audio, const QString& fileName);
bool RemoveApeTag(TAudioFile& audio, const QString& fileName);
// FLAC metadata blocks (flac/flac_tag_writer.cpp).
bool SaveFlacTag(TAudioFile& audio, const QString& fileName);
bool RemoveFlacTag(TAudioFile& audio, const QString& fileName);
// The Ogg Vorbis comment header (ogg/ogg_tag_writer.cpp).
bool SaveOggVorbisTag(TAudioFile& audio, const QString& fileName);
bool RemoveOggVorbisTag(TAudioFile& audio, const QString& fileName);
