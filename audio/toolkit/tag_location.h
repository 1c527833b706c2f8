#pragma once

#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"

// Finding the tags around a file's audio data. Each stores its size and existence flag
// in the record and returns the size (0 when the tag is absent).
int64_t FindId3v1(ByteSource& file, FileInfo& info);
int64_t FindId3v2(ByteSource& file, FileInfo& info);
int64_t FindApeTag(ByteSource& file, FileInfo& info);
// The file's size and all three tags, in the order the APE footer needs (it sits before a
// trailing ID3v1 tag).
void FindTags(ByteSource& file, FileInfo& info);
