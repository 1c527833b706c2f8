#pragma once

#include "platform/ini_store.h"

// Deletes what older versions left: "ImageList.txt", "History.txt" and the files listed in
// "HistoryFiles.txt" (then the list) in the data folder, renamed or dropped settings keys,
// and the sections "VersionInfo" and "Layout". What is absent is passed over; failures are
// ignored. Run at every start.
void RemoveOldKeys(platform::IniStore& store);
