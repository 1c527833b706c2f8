#!/usr/bin/python3
"""Saves and removes the tags of MP3, TTA, MP4, WMA and WAV files with qor-tag and reads them
back with other programs: mutagen for the tags and the cover, ffprobe for the WAV INFO list
(mutagen does not read it), ffmpeg for the decoded audio, which must not change.

Usage: check_taglib_tag_saving.py QOR_TAG FIXTURES WORKDIR
"""
import json
import os
import shutil
import stat
import struct
import subprocess
import sys

from mutagen import asf, id3, mp4

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_tools import checker_errors, pcm_md5, qor_tag, work_copy  # noqa: E402

QOR_TAG, FIXTURES, WORK = sys.argv[1], sys.argv[2], sys.argv[3]

VALUES = {
    "TrackTitle": "Grüße – 新しい歌", "TrackArtist": "Ærøskøbing Ensemble",
    "AlbumTitle": "Ünïcödé Album", "AlbumArtist": "Vários", "AlbumLabel": "Łabel",
    "Genre": "Klassik", "Released": "2010-07-04", "Composer": "Dvořák",
    "Lyricist": "Lyrikerin ß", "Conductor": "Dirigent Ö", "Orchestra": "Wiener Ö",
    "OriginalArtist": "Urheber", "SubTitles": "Untertitel €", "DiscNo": "2/3",
    "TrackNo": "5/9", "BPM": "120", "AlbumSort": "Album, Sort", "ArtistSort": "Ensemble, Æ",
    "TitleSort": "Grüße", "AlbumArtistSort": "Various", "ComposerSort": "Dvorak, Antonin",
    "Compilation": "1", "Comment": "Kommentar – 注釈", "Lyrics": "Zeile eins\nZeile zwei",
}
GAINS = {"replaygain_track_gain": "-6.02 dB", "replaygain_track_peak": "0.500000",
         "replaygain_album_gain": "+3.00 dB", "replaygain_album_peak": "0.900000"}

ID3_FRAMES = {
    "TrackTitle": "TIT2", "TrackArtist": "TPE1", "AlbumTitle": "TALB", "AlbumArtist": "TPE2",
    "AlbumLabel": "TPUB", "Genre": "TCON", "Composer": "TCOM", "Lyricist": "TEXT",
    "Conductor": "TPE3", "OriginalArtist": "TOPE", "SubTitles": "TIT3", "DiscNo": "TPOS",
    "TrackNo": "TRCK", "BPM": "TBPM", "AlbumSort": "TSOA", "ArtistSort": "TSOP",
    "TitleSort": "TSOT", "AlbumArtistSort": "TSO2", "ComposerSort": "TSOC",
    "Compilation": "TCMP", "Comment": "COMM:TrackNotes:eng",
    "Lyrics": "USLT:TrackLyrics:eng", "Orchestra": "TXXX:Orchestra",
}
MP4_ATOMS = {
    "TrackTitle": "\xa9nam", "TrackArtist": "\xa9ART", "AlbumTitle": "\xa9alb",
    "AlbumArtist": "aART", "Genre": "\xa9gen", "Released": "\xa9day", "Composer": "\xa9wrt",
    "SubTitles": "desc", "AlbumSort": "soal", "ArtistSort": "soar", "TitleSort": "sonm",
    "AlbumArtistSort": "soaa", "ComposerSort": "soco", "Comment": "\xa9cmt",
    "Lyrics": "\xa9lyr", "AlbumLabel": "----:com.apple.iTunes:PUBLISHER",
    "Lyricist": "----:com.apple.iTunes:LYRICIST", "Conductor": "----:com.apple.iTunes:CONDUCTOR",
    "Orchestra": "----:com.apple.iTunes:ORCHESTRA",
    "OriginalArtist": "----:com.apple.iTunes:ORIGARTIST",
}
WMA_ATTRIBUTES = {
    "TrackTitle": "Title", "TrackArtist": "Author", "AlbumTitle": "WM/AlbumTitle",
    "AlbumArtist": "WM/AlbumArtist", "AlbumLabel": "WM/Publisher", "Genre": "WM/Genre",
    "Released": "WM/Year", "Composer": "WM/Composer", "Lyricist": "WM/Writer",
    "Conductor": "WM/Conductor", "Orchestra": "WM/Orchestra",
    "OriginalArtist": "WM/OriginalArtist", "SubTitles": "WM/SubTitle", "DiscNo": "WM/PartOfSet",
    "TrackNo": "WM/TrackNumber", "BPM": "WM/BeatsPerMinute", "AlbumSort": "WM/AlbumSortOrder",
    "ArtistSort": "WM/ArtistSortOrder", "TitleSort": "WM/TitleSortOrder",
    "AlbumArtistSort": "WM/AlbumArtistSortOrder", "ComposerSort": "WM/ComposerSortOrder",
    "Compilation": "WM/PartOfCompilation", "Comment": "Description", "Lyrics": "WM/Lyrics",
}
# What ffprobe calls the INFO chunks: the standard ones by name, the others by their ID.
WAV_CHUNKS = {
    "TrackTitle": "title", "TrackArtist": "artist", "AlbumTitle": "album", "AlbumArtist": "XAAR",
    "AlbumLabel": "XALB", "Genre": "genre", "Released": "date", "Composer": "XCOM",
    "Lyricist": "XLYC", "Conductor": "XCON", "Orchestra": "XORC", "OriginalArtist": "XORA",
    "SubTitles": "XSUB", "DiscNo": "XDSK", "TrackNo": "track", "BPM": "XBPM",
    "AlbumSort": "XALS", "ArtistSort": "XARS", "TitleSort": "XTIS", "AlbumArtistSort": "XAAS",
    "ComposerSort": "XCOS", "Compilation": "XCMP", "Comment": "comment", "Lyrics": "XLYR",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)

# Readers: each gives the properties it finds, the gain texts and the front cover's bytes.

def read_id3(path):
    try:
        tags = id3.ID3(path, translate=False)
    except id3.ID3NoHeaderError:
        return dict.fromkeys(VALUES, ""), {}, None
    values = {p: str(tags[f].text[0]) if f in tags else "" for p, f in ID3_FRAMES.items()}
    values["Lyrics"] = tags[ID3_FRAMES["Lyrics"]].text if ID3_FRAMES["Lyrics"] in tags else ""
    if tags.version >= (2, 4, 0):
        values["Released"] = str(tags["TDRC"].text[0]) if "TDRC" in tags else ""
    else:
        year = str(tags["TYER"].text[0]) if "TYER" in tags else ""
        date = str(tags["TDAT"].text[0]) if "TDAT" in tags else ""
        values["Released"] = year + ("-" + date[2:] + "-" + date[:2] if date else "")
    gains = {k: str(tags["TXXX:" + k].text[0]) for k in GAINS if "TXXX:" + k in tags}
    covers = [f.data for f in tags.getall("APIC") if f.type == 3]
    return values, gains, covers[0] if covers else None


def mp4_text(item):
    value = item[0]
    return bytes(value).decode() if isinstance(value, mp4.MP4FreeForm) else str(value)


def pair_text(pair):
    return f"{pair[0]}/{pair[1]}" if pair[1] else str(pair[0])


def read_mp4(path):
    tags = mp4.MP4(path).tags or {}
    values = {p: mp4_text(tags[a]) if a in tags else "" for p, a in MP4_ATOMS.items()}
    values["TrackNo"] = pair_text(tags["trkn"][0]) if "trkn" in tags else ""
    values["DiscNo"] = pair_text(tags["disk"][0]) if "disk" in tags else ""
    values["BPM"] = str(tags["tmpo"][0]) if "tmpo" in tags else ""
    values["Compilation"] = "1" if tags.get("cpil") else ""
    gains = {k: mp4_text(tags["----:com.apple.iTunes:" + k])
             for k in GAINS if "----:com.apple.iTunes:" + k in tags}
    cover = bytes(tags["covr"][0]) if "covr" in tags else None
    return values, gains, cover


def wma_picture(value):
    """The picture bytes of a front cover in a WM/Picture value, else None."""
    kind, size = struct.unpack_from("<BI", value)
    at = 5
    for _ in range(2):  # MIME type and description, UTF-16 with a terminator
        while value[at:at + 2] != b"\0\0":
            at += 2
        at += 2
    return value[at:at + size] if kind == 3 else None


def read_wma(path):
    tags = asf.ASF(path).tags
    values = {p: str(tags[a][0]) if tags.get(a) else "" for p, a in WMA_ATTRIBUTES.items()}
    gains = {k: str(tags[k][0]) for k in GAINS if k in tags}
    covers = [c for c in (wma_picture(v.value) for v in tags.get("WM/Picture", [])) if c]
    return values, gains, covers[0] if covers else None


def read_wav_tags(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json",
                          path], capture_output=True, text=True, check=True)
    tags = json.loads(out.stdout).get("format", {}).get("tags", {})
    return {
    p: tags.get(c, "") for p, c in WAV_CHUNKS.items()
    }, {}, None


READERS = {".mp3": read_id3, ".tta": read_id3, ".m4a": read_mp4, ".wma": read_wma,
           ".wav": read_wav_tags}


def run_tool(path, *options):
    code, text = qor_tag(QOR_TAG, path, *options)
    check(code == 0, f"{path}: qor-tag {' '.join(options)} failed: {text}")


def audio_unchanged(path, md5, step):
    check(pcm_md5(path) == md5, f"{path}: decoded audio changed by {step}")
    errors = checker_errors(path)
    check(not errors, f"{path}: checker after {step}: {errors}")


def compare(path, step, want, want_gains, want_cover, has_pictures):
    values, gains, cover = READERS[os.path.splitext(path)[1]](path)
    for prop, value in want.items():
        check(values.get(prop) == value,
              f"{path} after {step}: {prop} is {values.get(prop)!r}, not {value!r}")
    if want_gains is not None:
        check(gains == want_gains, f"{path} after {step}: gains {gains} instead of {want_gains}")
    if has_pictures:
        check(cover == want_cover, f"{path} after {step}: cover of {len(cover or b'')} bytes "
                                   f"instead of {len(want_cover or b'')}")


def check_file(name, new_cover):
    path = work_copy(os.path.join(FIXTURES, name), os.path.join(WORK, "files"))
    ext = os.path.splitext(name)[1]
    has_pictures = ext != ".wav"
    # The gains are not written by the WMA save: they stay as attributes it does not touch.
    tagged = name.startswith("tagged-")
    gains = dict(GAINS) if tagged and ext != ".wav" else ({} if ext != ".wav" else None)
    md5 = pcm_md5(path)
    options = [f"--{k}={v}" for k, v in VALUES.items()]
    run_tool(path, *options, "--cover", new_cover)
    cover = open(new_cover, "rb").read()
    compare(path, "saving every property", VALUES, gains, cover, has_pictures)
    audio_unchanged(path, md5, "saving")
    run_tool(path, "--TrackTitle", "Zweiter Titel")
    compare(path, "a second save keeping the cover", dict(VALUES, TrackTitle="Zweiter Titel"),
            gains, cover, has_pictures)
    run_tool(path, "--no-cover", "--Comment=", "--Orchestra=")
    compare(path, "removing the cover, comment and orchestra",
            dict(VALUES, TrackTitle="Zweiter Titel", Comment="", Orchestra=""), gains, None,
            has_pictures)
    audio_unchanged(path, md5, "saving again")
    run_tool(path, "--remove")
    if ext in (".mp3", ".tta"):
        check(not open(path, "rb").read()[-128:].startswith(b"TAG"), f"{path}: ID3v1 left")
        removed_gains = {}
    else:
        removed_gains = gains if ext == ".wma" else {} if ext != ".wav" else None
    compare(path, "removal", {k: "" for k in VALUES}, removed_gains, None, has_pictures)
    audio_unchanged(path, md5, "removal")
    leftovers = [f for f in os.listdir(os.path.dirname(path)) if ".qor-" in f]
    check(not leftovers, f"stray files: {leftovers}")


def check_id3_versions():
    """Version 2.4 keeps the date in TDRC; ISO-8859-1 is used where the text allows."""
    path = work_copy(os.path.join(FIXTURES, "tagged-cbr.mp3"), os.path.join(WORK, "v24"))
    run_tool(path, "--id3v24", "--latin1", "--Released=2009-03", "--TrackTitle=Grüße",
             "--TrackArtist=日本")
    tags = id3.ID3(path, translate=False)
    check(tags.version == (2, 4, 0), f"version {tags.version}")
    check(str(tags["TDRC"].text[0]) == "2009-03" and "TYER" not in tags, "TDRC of 2.4")
    check(tags["TIT2"].encoding == id3.Encoding.LATIN1, "Latin-1 title")
    check(str(tags["TPE1"].text[0]) == "日本", "a text beyond Latin-1 is kept")


def check_id3v1():
    """An ID3v1 tag the file has is updated; a file without one gets none."""
    path = work_copy(os.path.join(FIXTURES, "tagged-cbr.mp3"), os.path.join(WORK, "v1"))
    id3.ID3(path).save(v1=2)
    run_tool(path, "--TrackTitle=Neuer Titel", "--TrackArtist=Künstler", "--Released=1999-12",
             "--TrackNo=7/9", "--Comment=Notiz")
    tail = open(path, "rb").read()[-128:]
    check(tail[:3] == b"TAG", "ID3v1 kept")
    check(tail[3:33].rstrip(b"\0") == b"Neuer Titel", f"ID3v1 title {tail[3:33]!r}")
    check(tail[33:63].rstrip(b"\0") == "Künstler".encode("latin-1"), "ID3v1 artist")
    check(tail[93:97] == b"1999" and tail[126] == 7, "ID3v1 year and track")
    check(tail[97:125].rstrip(b"\0") == b"Notiz", "ID3v1 comment")
    plain = work_copy(os.path.join(FIXTURES, "plain-cbr.mp3"), os.path.join(WORK, "v1"))
    run_tool(plain, "--TrackTitle=Titel")
    check(not open(plain, "rb").read()[-128:].startswith(b"TAG"), "no ID3v1 added")


def check_failure():
    """A file that cannot be written stays as it was, and qor-tag says why."""
    path = work_copy(os.path.join(FIXTURES, "tagged-tone.wma"), os.path.join(WORK, "ro"))
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP)
    before = open(path, "rb").read()
    code, text = qor_tag(QOR_TAG, path, "--TrackTitle", "Neu")
    check(code == 1, f"exit code {code} for a read-only file")
    check(text == f"{path}: Writing file - File is read-only", f"message {text!r}")
    check(open(path, "rb").read() == before, "read-only file changed")
    code, text = qor_tag(QOR_TAG, os.path.join(WORK, "ro", "missing.mp3"), "--TrackTitle", "x")
    check(code == 1 and "missing.mp3" in text, f"missing file: {code} {text!r}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)  # a read-only copy of an earlier run included
    os.makedirs(WORK)
    new_cover = os.path.join(WORK, "new-cover.png")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=24x24:rate=1", "-frames:v", "1", new_cover], check=True)
    for name in ("tagged-cbr.mp3", "plain-vbr.mp3", "tagged-tone.tta", "plain-tone.tta",
                 "tagged-aac.m4a", "tagged-alac.m4a", "plain-aac.m4a", "tagged-tone.wma",
                 "plain-tone.wma", "tagged-tone.wav", "plain-tone.wav"):
        check_file(name, new_cover)
    check_id3_versions()
    check_id3v1()
    check_failure()
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
