#pragma once

#include <array>
#include <cstdint>

#include <QString>

// The raw facts one format analysis finds in a file, before they become properties and
// display texts of TAudioFile. Every read starts from a value-initialised FileInfo.

// Format codes, chosen by file-name extension.
enum TAudioFormatID : int32_t {
    UNKNOWN = 0,
    MPEG = 1,
    WMA = 2,
    MONKEY = 3,
    FLAC = 4,
    WAV = 5,
    OGGVORBIS = 6,
    MPEGPLUS = 7,
    AAC = 8,
    MP4M4A = 9,
    TTA = 10,
    WAVPACK = 11,
};

// The 33 tag fields shared by every format.
enum TagSlot : int {
    SlotVendor = 0,
    SlotTitle,
    SlotArtist,
    SlotAlbum,
    SlotAlbumArtist,
    SlotLabel,
    SlotGenre,
    SlotYear,
    SlotComposer,
    SlotLyricist,
    SlotConductor,
    SlotOrchestra,
    SlotOriginalArtist,
    SlotSubtitle,
    SlotDisc,
    SlotTrack,
    SlotBpm,
    SlotAlbumSort,
    SlotArtistSort,
    SlotTitleSort,
    SlotAlbumArtistSort,
    SlotComposerSort,
    SlotCompilation,
    SlotComment,
    SlotLyrics,
    SlotTrackGain,
    SlotTrackPeak,
    SlotAlbumGain,
    SlotAlbumPeak,
    SlotImageFile,
    SlotImageType,
    SlotCommentDesc,
    SlotImageSize,
    TagSlotCount
};

using TagSlots = std::array<QString, TagSlotCount>;

// An Ogg page header as stored (27 bytes and the lacing values).
struct OggHeader {
    std::array<char, 4> ID{};
    uint8_t StreamVersion = 0;
    uint8_t TypeFlag = 0;
    int64_t AbsolutePosition = 0;
    uint32_t Serial = 0;
    uint32_t PageNumber = 0;
    uint32_t Checksum = 0;
    uint8_t Segments = 0;
    std::array<uint8_t, 255> LacingValues{};
};

struct APEflags {
    char Flag1 = 0;
    std::array<uint8_t, 2> Flag23{};
    uint8_t Flag4 = 0;  // most significant byte of the little-endian flag word
};

// An APE tag header or footer as stored (32 bytes).
struct APEheader {
    std::array<char, 8> ID{};
    uint32_t Version = 0;
    uint32_t Size = 0;
    uint32_t Fields = 0;
    APEflags Flags;
    std::array<uint8_t, 8> Reserved{};
};

struct ID3V1tag {
    std::array<char, 3> ID{};
    std::array<uint8_t, 125> Data{};
};

constexpr int MaxUserTexts = 50;
constexpr int MaxComments = 5;
constexpr int MaxNsTags = 20;

// Tags of the formats that carry ID3v2. Index 0 of each table is slot 1.
struct ID3Tags {
    TagSlots FieldData;
    std::array<QString, MaxUserTexts> UserText, UserDesc;
    std::array<QString, MaxComments> CommentText, CommentDesc;
};

// Tags of every other format.
struct Tags {
    std::array<char, 8> ID{};
    int32_t Fields = 0;
    TagSlots FieldData;
};

// Fields outside the known set. Index 0 is slot 1.
struct NsTags {
    std::array<QString, MaxNsTags> FieldName, FieldData;
};

struct FileInfo {
    int64_t FileSize = 0;
    QString MP4fileType;
    float Duration = 0;
    QString Version;
    uint8_t VersionB = 0, SubVersion = 0;
    QString Encoder;
    int32_t Bps = 0;
    double BitRate = 0;  // kbit/s, except AAC: bit/s
    int32_t Bits = 0;
    int32_t SampleRate = 0;
    int64_t Samples = 0, BlockSamples = 0;
    uint8_t ChannelModeID = 0;
    QString ChannelMode;
    int32_t Channels = 0;
    double Ratio = 0;
    uint8_t ProfileID = 0, HeaderTypeID = 0, MPEGVersionID = 0, BitRateTypeID = 0;
    int32_t TotalFrames = 0;
    uint16_t VersionID = 0;
    long double TotalBlocks = 0, AvgBitRate = 0;
    uint16_t CompressionLevel = 0, Flags = 0;
    int32_t FinalFrameBlocks = 0, BlocksPerFrame = 0;
    bool LastBlock = false;
    int32_t BlockType = 0, BlockLength = 0;
    int64_t MetaStartPos = 0, MetaEndPos = 0, AppStartPos = 0;
    int32_t AppLength = 0;
    int64_t SeekStartPos = 0;
    int32_t SeekLength = 0;
    int64_t CueStartPos = 0;
    int32_t CueLength = 0;
    int64_t VorStartPos = 0, PicStartPos = 0, PadStartPos = 0;
    OggHeader FPage, SPage, LPage;
    int64_t SPagePos = 0;
    int32_t BitRateNominal = 0;
    bool BitRateVBR = false;
    int64_t TagStartPos = 0, TagEndPos = 0;
    APEheader Footer;
    ID3V1tag ID3v1Data;
    TAudioFormatID AudioType = UNKNOWN;
    int32_t CommentIx = 0;
    ID3Tags ID3Tag;
    QString MD5value;
    bool NsTagsExist = false, APEexist = false;
    int64_t APEsize = 0;
    bool ID3v2exist = false;
    int64_t ID3v2Size = 0;
    QString ID3v2Version;        // "2.3.0"
    int32_t TagEncodingID = -1;  // text encoding of the ID3v2 title frame, -1 unknown
    bool ID3v1exist = false;
    int64_t ID3v1Size = 0;
    Tags Tag;
    NsTags NsTag;
};
