#!/usr/bin/python3
"""Makes the audio test fixtures: short tones in every format that Debian's encoders write,
plain and tagged (tags, ReplayGain values and a front cover written by mutagen), and
expected.json with the tags each tagged file must read back. Monkey's Audio goes through a
WAV file and our own encoder, as no Debian package encodes it.

Usage: make_fixtures.py OUTDIR APE_ENCODER
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys

from mutagen import apev2, asf, flac, id3, mp4, oggvorbis, wavpack

OUT, APE_ENCODER = sys.argv[1], sys.argv[2]
TAGS = {
    "TrackTitle": "Grüße – 日本の歌",
    "TrackArtist": "Ærøskøbing Ensemble",
    "AlbumTitle": "Ünïcödé Album",
    "AlbumArtist": "Various",
    "Genre": "Klassik",
    "Released": "2009-03-05",
    "TrackNo": "3/12",
    "DiscNo": "1/2",
    "Composer": "Dvořák",
    "Comment": "Süß",
    "TrackGain": "-6.02 dB",
    "TrackPeak": "0.500000",
    "AlbumGain": "+3.00 dB",
    "AlbumPeak": "0.900000",
}
GAIN_KEYS = {"TrackGain": "replaygain_track_gain", "TrackPeak": "replaygain_track_peak",
             "AlbumGain": "replaygain_album_gain", "AlbumPeak": "replaygain_album_peak"}

# file name -> ffmpeg output options
ENCODINGS = {
    "cbr.mp3": ["-c:a", "libmp3lame", "-b:a", "128k"],
    "vbr.mp3": ["-c:a", "libmp3lame", "-q:a", "4"],
    "tone.wma": ["-c:a", "wmav2", "-b:a", "128k"],
    "tone.wav": ["-c:a", "pcm_s16le"],
    "tone.ogg": ["-c:a", "libvorbis", "-q:a", "3"],
    "tone.flac": ["-c:a", "flac"],
    "tone.aac": ["-c:a", "aac", "-b:a", "128k", "-f", "adts"],
    "aac.m4a": ["-c:a", "aac", "-b:a", "128k"],
    "alac.m4a": ["-c:a", "alac"],
    "tone.tta": ["-c:a", "tta"],
    "tone.wv": ["-c:a", "wavpack"],
    "mono.wv": ["-c:a", "wavpack", "-ac", "1"],
    "tone.ape": [],
    "tone.mpc": [],
    "mono.mpc": ["-ac", "1", "-ar", "48000"],
}

# Formats that ffmpeg does not write: a WAV file made first, then the format's own encoder.
EXTERNAL_ENCODERS = {
    "ape": lambda wav, path: run(APE_ENCODER, wav, path),
    "mpc": lambda wav, path: run("mpcenc", "--silent", "--overwrite", wav, path),
}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def encode(name, options, seconds=2, extra=()):
    path = os.path.join(OUT, name)
    external = EXTERNAL_ENCODERS.get(name.rsplit(".", 1)[1])
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"sine=frequency=440:duration={seconds}:sample_rate=44100", "-ac", "2",
        *options, *extra, path + ".wav" if external else path)
    if external:
        external(path + ".wav", path)
        os.remove(path + ".wav")


def tag_id3(path, cover, version=3):
    tags = id3.ID3()
    tags.add(id3.TIT2(encoding=3, text=TAGS["TrackTitle"]))
    tags.add(id3.TPE1(encoding=3, text=TAGS["TrackArtist"]))
    tags.add(id3.TALB(encoding=3, text=TAGS["AlbumTitle"]))
    tags.add(id3.TPE2(encoding=3, text=TAGS["AlbumArtist"]))
    tags.add(id3.TCON(encoding=3, text=TAGS["Genre"]))
    tags.add(id3.TDRC(encoding=3, text=TAGS["Released"]))
    tags.add(id3.TRCK(encoding=3, text=TAGS["TrackNo"]))
    tags.add(id3.TPOS(encoding=3, text=TAGS["DiscNo"]))
    tags.add(id3.TCOM(encoding=3, text=TAGS["Composer"]))
    tags.add(id3.COMM(encoding=3, lang="eng", desc="", text=TAGS["Comment"]))
    for field, key in GAIN_KEYS.items():
        tags.add(id3.TXXX(encoding=3, desc=key, text=TAGS[field]))
    tags.add(id3.APIC(encoding=3, mime="image/jpeg", type=3, desc="front", data=cover))
    tags.save(path, v2_version=version)


def ape_items(cover):
    items = {"Title": TAGS["TrackTitle"], "Artist": TAGS["TrackArtist"],
             "Album": TAGS["AlbumTitle"], "Album Artist": TAGS["AlbumArtist"],
             "Genre": TAGS["Genre"], "Year": TAGS["Released"], "Track": TAGS["TrackNo"],
             "Disc": TAGS["DiscNo"], "Composer": TAGS["Composer"], "Comment": TAGS["Comment"]}
    items.update({key: TAGS[field] for field, key in GAIN_KEYS.items()})
    return items


def tag_ape(tags, cover):
    for key, value in ape_items(cover).items():
        tags[key] = value
    tags["Cover Art (Front)"] = apev2.APEValue(b"cover.jpg\x00" + cover, apev2.BINARY)


def vorbis_fields(tags):
    if "ENCODER" in tags:
        del tags["ENCODER"]
    tags["TITLE"] = TAGS["TrackTitle"]
    tags["ARTIST"] = TAGS["TrackArtist"]
    tags["ALBUM"] = TAGS["AlbumTitle"]
    tags["ALBUMARTIST"] = TAGS["AlbumArtist"]
    tags["GENRE"] = TAGS["Genre"]
    tags["DATE"] = TAGS["Released"]
    tags["TRACKNUMBER"] = TAGS["TrackNo"]
    tags["DISCNUMBER"] = TAGS["DiscNo"]
    tags["COMPOSER"] = TAGS["Composer"]
    tags["COMMENT"] = TAGS["Comment"]
    tags["MOOD"] = "Calm"
    for field, key in GAIN_KEYS.items():
        tags[key.upper()] = TAGS[field]


def picture(cover):
    pic = flac.Picture()
    pic.type, pic.mime, pic.desc, pic.data = 3, "image/jpeg", "front", cover
    pic.width = pic.height = 16
    pic.depth = 24
    return pic


def tag_mp4(path, cover):
    f = mp4.MP4(path)
    f["\xa9nam"], f["\xa9ART"], f["\xa9alb"] = [TAGS["TrackTitle"]], [TAGS["TrackArtist"]], [TAGS["AlbumTitle"]]
    f["aART"], f["\xa9gen"], f["\xa9day"] = [TAGS["AlbumArtist"]], [TAGS["Genre"]], [TAGS["Released"]]
    f["\xa9wrt"], f["\xa9cmt"] = [TAGS["Composer"]], [TAGS["Comment"]]
    f["trkn"], f["disk"] = [(3, 12)], [(1, 2)]
    for field, key in GAIN_KEYS.items():
        f["----:com.apple.iTunes:" + key] = [mp4.MP4FreeForm(TAGS[field].encode())]
    f["covr"] = [mp4.MP4Cover(cover, imageformat=mp4.MP4Cover.FORMAT_JPEG)]
    f.save()


def tag_asf(path, cover):
    f = asf.ASF(path)
    f["Title"], f["Author"], f["WM/AlbumTitle"] = TAGS["TrackTitle"], TAGS["TrackArtist"], TAGS["AlbumTitle"]
    f["WM/AlbumArtist"], f["WM/Genre"], f["WM/Year"] = TAGS["AlbumArtist"], TAGS["Genre"], TAGS["Released"]
    f["WM/TrackNumber"], f["WM/PartOfSet"] = TAGS["TrackNo"], TAGS["DiscNo"]
    f["WM/Composer"], f["Description"] = TAGS["Composer"], TAGS["Comment"]
    for field, key in GAIN_KEYS.items():
        f[key] = TAGS[field]
    mime, desc = "image/jpeg".encode("utf-16-le") + b"\0\0", b"\0\0"
    value = struct.pack("<BI", 3, len(cover)) + mime + desc + cover
    f["WM/Picture"] = [asf.ASFByteArrayAttribute(value)]
    f.save()


def main():
    os.makedirs(OUT, exist_ok=True)
    cover_path = os.path.join(OUT, "cover.jpg")
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "testsrc=size=32x32:rate=1", "-frames:v", "1", cover_path)
    cover = open(cover_path, "rb").read()
    expected = {}
    for name, options in ENCODINGS.items():
        encode("plain-" + name, options)
        tagged = os.path.join(OUT, "tagged-" + name)
        shutil.copy(os.path.join(OUT, "plain-" + name), tagged)
        ext = name.rsplit(".", 1)[1]
        with_cover = True
        if ext in ("mp3", "tta"):
            tag_id3(tagged, cover, 3 if name != "vbr.mp3" else 4)
        elif ext in ("aac", "wv", "ape", "mpc"):
            tags = apev2.APEv2()
            tag_ape(tags, cover)
            tags.save(tagged)
        elif ext == "flac":
            f = flac.FLAC(tagged)
            vorbis_fields(f)
            f.add_picture(picture(cover))
            f.save()
        elif ext == "ogg":
            f = oggvorbis.OggVorbis(tagged)
            vorbis_fields(f)
            f["METADATA_BLOCK_PICTURE"] = [base64.b64encode(picture(cover).write()).decode()]
            f.save()
        elif ext == "m4a":
            tag_mp4(tagged, cover)
        elif ext == "wma":
            tag_asf(tagged, cover)
        elif ext == "wav":
            with_cover = False
            encode("tagged-" + name, options, extra=[
                "-metadata", "title=" + TAGS["TrackTitle"], "-metadata", "artist=" + TAGS["TrackArtist"],
                "-metadata", "album=" + TAGS["AlbumTitle"], "-metadata", "genre=" + TAGS["Genre"],
                "-metadata", "date=" + TAGS["Released"], "-metadata", "comment=" + TAGS["Comment"]])
        if ext == "wav":
            want = {k: TAGS[k] for k in ("TrackTitle", "TrackArtist", "AlbumTitle", "Genre", "Released", "Comment")}
        else:
            want = dict(TAGS)
        if with_cover:
            want["ImageType"] = "JPG"
            want["CoverBytes"] = len(cover)
        if ext == "flac":
            want["NsTaglist"] = "MOOD = Calm"
        expected["tagged-" + name] = want
    with open(os.path.join(OUT, "expected.json"), "w", encoding="utf-8") as out:
        json.dump(expected, out, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
