#pragma once

#include "audio/file_info.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/tag_writers.h"

#include <initializer_list>

#include <QString>

class TAudioFile;

// One row per format code: the extensions that choose the format, its analysis, its tag save
// and removal, what its tag holds and how a read of it is shown. A new format is a folder (its
// analysis, tag writer and a header declaring them) and a row in formats.cpp with the function
// that describes it.
struct AudioFormat {
    TAudioFormatID id = UNKNOWN;
    std::initializer_list<const char*> extensions = {};  // with the dot; compared ignoring case
    const char* name = "";                               // AudioTypeF
    void (*analyze)(AnalysisContext& ctx) = nullptr;
    TagWriter save = nullptr;
    TagWriter remove = nullptr;
    const char* tagType = nullptr;  // TagType, when it is fixed
    // The tag is ID3v2: its slots are Info.ID3Tag's, comment descriptions included.
    bool id3Tags = false;
    // The tag holds a front cover.
    bool covers = true;
    // The vendor slot is the encoder's; a save keeps it.
    bool keepsVendor = false;
    // Sets the display texts of the format's own facts, after the common ones.
    void (*describe)(TAudioFile& audio) = nullptr;

    // The slots a read fills and a save writes.
    TagSlots& slotsIn(FileInfo& info) const {
        return id3Tags ? info.ID3Tag.FieldData : info.Tag.FieldData;
    }
};

// The row of a format code; the row of UNKNOWN (no extensions, no functions) for any other.
const AudioFormat& FormatOf(TAudioFormatID id);
// The row that the extension of fileName chooses; the row of UNKNOWN when none does.
const AudioFormat& FormatOfFile(const QString& fileName);
