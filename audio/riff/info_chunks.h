#pragma once

#include "audio/file_info.h"

#include <utility>

// The INFO chunk of each tag slot a WAV file carries.
inline constexpr std::pair<int, const char*> InfoChunks[] = {
    {SlotTitle, "INAM"},        {SlotArtist, "IART"},
    {SlotAlbum, "IPRD"},        {SlotAlbumArtist, "XAAR"},
    {SlotLabel, "XALB"},        {SlotGenre, "IGNR"},
    {SlotYear, "ICRD"},         {SlotComposer, "XCOM"},
    {SlotLyricist, "XLYC"},     {SlotConductor, "XCON"},
    {SlotOrchestra, "XORC"},    {SlotOriginalArtist, "XORA"},
    {SlotSubtitle, "XSUB"},     {SlotDisc, "XDSK"},
    {SlotTrack, "ITRK"},        {SlotBpm, "XBPM"},
    {SlotAlbumSort, "XALS"},    {SlotArtistSort, "XARS"},
    {SlotTitleSort, "XTIS"},    {SlotAlbumArtistSort, "XAAS"},
    {SlotComposerSort, "XCOS"}, {SlotCompilation, "XCMP"},
    {SlotComment, "ICMT"},      {SlotLyrics, "XLYR"}};
