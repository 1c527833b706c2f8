#pragma once

#include "audio/file_info.h"

#include <QString>

// Key lists that name the tag fields in the formats that store field names, and the step
// that files one named field away.
enum class FieldFamily { Ape, OggVorbis, Flac };

// The slot (1 to 28) the name stands for in this family, or -1. Names compare without
// regard to case; the family's list comes first, then its other accepted names.
int SlotForFieldName(FieldFamily family, const QString& name);
// The name a field (1 to 28) is written under in this family: list A, or list B for FLAC.
const char* FieldNameForSlot(FieldFamily family, int slot);

// Stores one field: into its slot, else (APEv2 and FLAC) into the next free slot of the
// fields outside the known set, else nowhere.
void StoreField(FieldFamily family, FileInfo& info, const QString& name, const QString& value);
