#!/usr/bin/python3
"""Saves and removes tags with qor-tag on the formats whose tags our own code writes (APEv2 in
Monkey's Audio, Musepack, AAC and WavPack; FLAC; Ogg Vorbis) and checks each step with other
programs: mutagen must read back exactly the values written (non-ASCII text, the cover's
bytes), ffmpeg must decode the very same audio as before, and the format's checker must pass.

Usage: check_lossless_tag_saving.py QOR_TAG FIXTURES CORPUS WORKDIR
"""
import base64
import os
import shutil
import subprocess
import sys

from mutagen import apev2, flac, oggvorbis

from peer_tools import checker_errors, pcm_md5, qor_tag, work_copy

QOR_TAG, FIXTURES, CORPUS, WORK = sys.argv[1:5]

VALUES = {"TrackTitle": "Grüße – 日本の歌 (2)", "TrackArtist": "Ærøskøbing", "AlbumTitle": "Ünï",
          "Released": "2009-03", "TrackNo": "4/9", "Comment": "Süß und saüer"}
# The names each family stores our properties under.
APE_KEYS = {"TrackTitle": "Title", "TrackArtist": "Artist", "AlbumTitle": "Album",
            "Released": "Year", "TrackNo": "Track", "Comment": "Comment"}
FLAC_KEYS = dict(APE_KEYS, Released="Date", TrackNo="TRACKNUMBER")
OGG_KEYS = APE_KEYS
GAINS = ("replaygain_track_gain", "replaygain_track_peak", "replaygain_album_gain",
         "replaygain_album_peak")


def ape_view(path):
    """(texts by lower-case key, cover bytes or None); empty when there is no APE tag."""
    try:
        tag = apev2.APEv2(path)
    except apev2.APENoHeaderError:
        return {}, None
    texts = {k.lower(): str(v) for k, v in tag.items() if v.kind == apev2.TEXT}
    cover = tag.get("Cover Art (front)")
    return texts, (cover.value.split(b"\0", 1)[1] if cover is not None else None)


def vorbis_texts(pairs):
    """Every value of each lower-case name, in order."""
    texts = {}
    for k, v in pairs:
        if k.lower() != "metadata_block_picture":
            texts.setdefault(k.lower(), []).append(v)
    return texts


def flac_view(path):
    f = flac.FLAC(path)
    texts = vorbis_texts(f.tags or [])
    return texts, (f.pictures[0].data if f.pictures else None)


def ogg_view(path):
    f = oggvorbis.OggVorbis(path)
    texts = vorbis_texts(f.tags)
    pictures = f.tags.get("metadata_block_picture", [])
    cover = flac.Picture(base64.b64decode(pictures[0])).data if pictures else None
    return texts, cover


FAMILIES = {".ape": (ape_view, APE_KEYS), ".mpc": (ape_view, APE_KEYS),
            ".aac": (ape_view, APE_KEYS), ".wv": (ape_view, APE_KEYS),
            ".flac": (flac_view, FLAC_KEYS), ".ogg": (ogg_view, OGG_KEYS)}

FILES = [os.path.join(FIXTURES, name) for name in (
    "tagged-tone.ape", "plain-tone.ape", "tagged-tone.aac", "plain-tone.aac", "tagged-tone.wv",
    "plain-mono.wv", "tagged-tone.flac", "plain-tone.flac", "tagged-tone.ogg", "plain-tone.ogg")]
# A Musepack file, and an Ogg file whose comment header spans many pages.
FILES += [os.path.join(CORPUS, "click.mpc"), os.path.join(CORPUS, "multipagecomment.ogg")]
LONG_LYRICS = "ü" * 32000  # 64000 bytes: the comment header takes two pages


def make_cover():
    path = os.path.join(WORK, "new-cover.png")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=48x48:rate=1", "-frames:v", "1", path], check=True)
    return path


def check_file(source, cover_path, cover):
    problems = []
    path = work_copy(source, os.path.join(WORK, os.path.basename(source) + ".d"))
    view, keys = FAMILIES[os.path.splitext(path)[1]]
    audio = pcm_md5(path)
    gains_before = {k: v for k, v in view(path)[0].items() if k in GAINS}
    options = [f"--{p}={v}" for p, v in VALUES.items()]
    steps = [("save", options + ["--cover", cover_path], True),
             ("save without cover", options + ["--no-cover"], True),
             ("keep cover", ["--TrackTitle=again", "--cover", cover_path], True),
             ("removal", ["--remove", "--no-cover"], False)]
    if path.endswith(".ogg"):
        steps.insert(3, ("long lyrics", ["--TrackTitle=again", f"--Lyrics={LONG_LYRICS}"], True))
    for step, step_options, tagged in steps:
        code, said = qor_tag(QOR_TAG, path, *step_options)
        if code != 0:
            problems.append(f"{step}: qor-tag failed: {said}")
            continue
        texts, got_cover = view(path)
        expected = dict(VALUES, TrackTitle="again") if step in ("keep cover", "long lyrics") \
            else VALUES
        for prop, value in expected.items():
            got = texts.get(keys[prop].lower())
            want = ([value] if view is not ape_view else value) if tagged else None
            if got != want:
                problems.append(f"{step}: {keys[prop]} is {got!r}, want {want!r}")
        if step == "long lyrics" and texts.get("lyrics") != [LONG_LYRICS]:
            problems.append(f"{step}: the lyrics did not read back")
        want_cover = cover if step in ("save", "keep cover", "long lyrics") else None
        if got_cover != want_cover:
            problems.append(f"{step}: cover of {len(got_cover or b'')} bytes, "
                            f"want {len(want_cover or b'')}")
        if view is not ape_view:  # the gain texts are never cleared
            gains = {k: v for k, v in texts.items() if k in GAINS}
            if gains != gains_before:
                problems.append(f"{step}: gains {gains}, want {gains_before}")
        if view is ape_view and not tagged and texts:
            problems.append(f"{step}: APE items left: {sorted(texts)}")
        if pcm_md5(path) != audio:
            problems.append(f"{step}: the decoded audio changed")
        errors = checker_errors(path)
        if errors:
            problems.append(f"{step}: checker: {errors}")
    return problems


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    cover_path = make_cover()
    cover = open(cover_path, "rb").read()
    failed = False
    for source in FILES:
        problems = check_file(source, cover_path, cover)
        print(("FAIL " if problems else "ok   ") + os.path.basename(source))
        for p in problems:
            print("     " + p)
        failed = failed or bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
