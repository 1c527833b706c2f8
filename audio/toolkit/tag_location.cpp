#include "audio/toolkit/tag_location.h"

int64_t FindId3v1(ByteSource& file, FileInfo& info) {
    const QByteArray tail = file.read(file.size() - 128, 128);
    info.ID3v1Size = 0;
    if (tail.size() == 128) {
        // Byte by byte: GCC 12's sanitizer builds take a bulk copy for a read of Qt's shared
        // empty array, which the size check has already ruled out (-Warray-bounds).
        for (int i = 0; i < 3; ++i) info.ID3v1Data.ID[i] = tail.at(i);
        for (int i = 0; i < 125; ++i) info.ID3v1Data.Data[i] = byteAt(tail, i + 3);
        if (tail.startsWith("TAG")) info.ID3v1Size = 128;
    }
    info.ID3v1exist = info.ID3v1Size > 0;
    return info.ID3v1Size;
}

int64_t FindId3v2(ByteSource& file, FileInfo& info) {
    const QByteArray head = file.read(0, 10);
    int64_t size = 0;
    if (head.size() == 10 && head.startsWith("ID3")) {
        size = int64_t(byteAt(head, 6)) << 21 | int64_t(byteAt(head, 7)) << 14 |
               int64_t(byteAt(head, 8)) << 7 | byteAt(head, 9);
        size += (byteAt(head, 5) & 16) ? 20 : 10;
        if (size > file.size()) size = 0;
    }
    info.ID3v2Size = size;
    info.ID3v2exist = size > 0;
    return size;
}

void FindTags(ByteSource& file, FileInfo& info) {
    info.FileSize = file.size();
    FindId3v2(file, info);
    FindId3v1(file, info);
    FindApeTag(file, info);
}

int64_t FindApeTag(ByteSource& file, FileInfo& info) {
    const QByteArray b = file.read(file.size() - info.ID3v1Size - 32, 32);
    int64_t size = 0;
    if (b.size() == 32) {
        APEheader& f = info.Footer;
        std::memcpy(f.ID.data(), b.constData(), 8);
        f.Version = le32(b, 8);
        f.Size = le32(b, 12);
        f.Fields = le32(b, 16);
        f.Flags.Flag1 = b[20];
        f.Flags.Flag23 = {byteAt(b, 21), byteAt(b, 22)};
        f.Flags.Flag4 = byteAt(b, 23);
        std::memcpy(f.Reserved.data(), b.constData() + 24, 8);
        // Bit 31 of the flags: the tag has a header; bit 29: this is a header, not a footer.
        if (b.startsWith("APETAGEX") && !(f.Flags.Flag4 & 0x20))
            size = (f.Flags.Flag4 & 0x80) ? int64_t(f.Size) + 32 : f.Size;
    }
    // A tag that claims more than the file holds in front of it is no tag.
    if (size > file.size() - info.ID3v1Size) size = 0;
    info.APEsize = size;
    info.APEexist = size > 0;
    return size;
}
