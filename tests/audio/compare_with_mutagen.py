#!/usr/bin/env python3
"""Compares qor-audioinfo with mutagen on format, sample rate, channels and duration.

Usage: compare_with_mutagen.py QOR_AUDIOINFO FILE_OR_FOLDER...
Files that mutagen cannot read are skipped; a file that we refuse must be one of REFUSED.
"""
import json
import os
import subprocess
import sys

import mutagen
import mutagen.aac

# Format codes by mutagen's class name.
FORMATS = {
    "MP3": 1, "EasyMP3": 1, "ASF": 2, "MonkeysAudio": 3, "FLAC": 4, "WAVE": 5,
    "OggVorbis": 6, "Musepack": 7, "AAC": 8, "MP4": 9, "EasyMP4": 9, "TrueAudio": 10,
    "WavPack": 11,
}

# Files we refuse on purpose, with the reason we give.
REFUSED = {
    "sv4_header.mpc": "Invalid file signature",       # stream versions before 7 are refused
    "sv5_header.mpc": "Invalid file signature",
    "almostempty.mpc": "Invalid file signature",
    # malformed FLAC metadata that mutagen reads leniently
    "106-short-picture-block-size.flac": "Error reading picture - Picture field exceeds its block",
    "52-overwritten-metadata.flac": "Metadata blocksize is incorrect. The file is corrupt!",
    "52-too-short-block-size.flac": "Error reading tags - Comment length exceeds its block",
}

# Files whose duration mutagen gets wrong, with the reason.
PEER_DURATION_WRONG = {
    "tagged-tone.aac": "mutagen counts the APEv2 tag after the ADTS frames as audio",
}


def files_of(args):
    for arg in args:
        if os.path.isdir(arg):
            for name in sorted(os.listdir(arg)):
                path = os.path.join(arg, name)
                if os.path.isfile(path) and not name.endswith((".json", ".jpg")):
                    yield path
        else:
            yield arg


def seconds_of(duration_text):
    # "0:04 (3.69 seconds)" in the C locale of the test.
    inner = duration_text.split("(")[1].split(" ")[0]
    return float(inner.replace(",", ""))


def main():
    tool, args = sys.argv[1], sys.argv[2:]
    paths = list(files_of(args))
    out = subprocess.run([tool] + paths, capture_output=True, text=True,
                         env=dict(os.environ, LC_ALL="C", LANG="C")).stdout
    ours = {}
    for line in out.splitlines():
        item = json.loads(line)
        ours[item["Filename"]] = item
    failures, compared = [], 0
    for path in paths:
        try:
            # An ADTS file with an APEv2 tag would be taken for a bare APEv2 file.
            peer = mutagen.aac.AAC(path) if path.lower().endswith(".aac") else mutagen.File(path)
        except Exception:
            peer = None
        if peer is None or getattr(peer, "info", None) is None:
            continue
        name = os.path.basename(path)
        mine = ours[path]
        if not mine["Ok"]:
            if REFUSED.get(name) != mine["ErrorMsg2"]:
                failures.append(f"{name}: refused with '{mine['ErrorMsg2']}'")
            continue
        compared += 1
        info = peer.info
        expected_format = FORMATS.get(type(peer).__name__)
        if expected_format != mine["AudioType_num"]:
            failures.append(f"{name}: format {mine['AudioType_num']}, mutagen {type(peer).__name__}")
        rate = int(mine["SampleRate"].split(" ")[0])
        if rate != info.sample_rate:
            failures.append(f"{name}: sample rate {rate}, mutagen {info.sample_rate}")
        channels = int(mine["ChannelMode"].rsplit("(", 1)[1].rstrip(")"))
        if hasattr(info, "channels") and channels != info.channels:
            failures.append(f"{name}: channels {channels}, mutagen {info.channels}")
        ours_s, peer_s = seconds_of(mine["Duration"]), info.length
        if name not in PEER_DURATION_WRONG and abs(ours_s - peer_s) > max(0.05, 0.01 * peer_s):
            failures.append(f"{name}: duration {ours_s}, mutagen {peer_s:.3f}")
    for failure in failures:
        print(failure)
    print(f"compared {compared} files with mutagen, {len(failures)} disagreements")
    return 1 if failures or compared == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
