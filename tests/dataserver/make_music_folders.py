#!/usr/bin/python3
"""Makes music folders for the import tests: short tones encoded by ffmpeg, tagged by mutagen.

Usage:
  make_music_folders.py OUT tree
      OUT/First Album    two tracks by Alice on disc 2; 01 carries a front cover (red PNG), 02
                         names a composer, a conductor and the label
      OUT/Second Album   two tracks by Bob, no album title in the tags ("Second Album" is the
                         folder), folder.jpg beside them
      OUT/Compilation    "Hits" by "Various Artists": tracks by Carol, Dave and Erin
      OUT/Odds           a tone in a format the player does not read (tone.aiff), a text file
                         and broken.flac (no audio file at all)
  make_music_folders.py OUT many ALBUMS TRACKS
      OUT/Album NN       ALBUMS folders of TRACKS FLAC tracks each, album "Album NN" by "Band NN"
  make_music_folders.py FILE retag KEY=VALUE...
      sets Vorbis comments of a FLAC or Ogg Vorbis file
"""
import os
import shutil
import subprocess
import sys

from mutagen import flac, id3, oggvorbis


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tone(path, seconds=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"sine=frequency=440:duration={seconds}:sample_rate=22050", "-ac", "1", path)


def picture(path, colour):
    run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        f"color=c={colour}:size=8x8", "-frames:v", "1", path)
    return open(path, "rb").read()


def tag_vorbis(f, tags):
    for key, value in tags.items():
        f[key] = value
    f.save()


def tag_mp3(path, tags):
    frames = {"TITLE": id3.TIT2, "ARTIST": id3.TPE1, "ALBUM": id3.TALB, "ALBUMARTIST": id3.TPE2,
              "GENRE": id3.TCON, "TRACKNUMBER": id3.TRCK, "COMPOSER": id3.TCOM,
              "CONDUCTOR": id3.TPE3, "DATE": id3.TDRC, "LABEL": id3.TPUB, "DISCNUMBER": id3.TPOS}
    tags_ = id3.ID3()
    for key, value in tags.items():
        tags_.add(frames[key](encoding=3, text=value))
    tags_.save(path, v2_version=3)


def tree(out):
    first = {"ARTIST": "Alice", "ALBUM": "First Album", "GENRE": "Rock", "DATE": "2001",
             "DISCNUMBER": "2/2"}
    path = os.path.join(out, "First Album", "01 Opening.flac")
    tone(path)
    f = flac.FLAC(path)
    pic = flac.Picture()
    pic.type, pic.mime, pic.width, pic.height, pic.depth = 3, "image/png", 8, 8, 24
    pic.data = picture(os.path.join(out, "red.png"), "red")
    os.remove(os.path.join(out, "red.png"))
    f.add_picture(pic)
    tag_vorbis(f, dict(first, TITLE="Opening", TRACKNUMBER="1/2"))
    path = os.path.join(out, "First Album", "02 Symphony.mp3")
    tone(path)
    tag_mp3(path, dict(first, TITLE="Symphony", TRACKNUMBER="2/2", COMPOSER="Dvořák",
                       CONDUCTOR="Karajan", LABEL="Deutsche Grammophon"))

    for number, title in ((1, "Blue"), (2, "Green")):
        path = os.path.join(out, "Second Album", f"0{number} {title}.ogg")
        tone(path)
        tag_vorbis(oggvorbis.OggVorbis(path),
                   {"TITLE": title, "ARTIST": "Bob", "TRACKNUMBER": str(number), "GENRE": "Jazz"})
    picture(os.path.join(out, "Second Album", "folder.jpg"), "blue")

    hits = {"ALBUM": "Hits", "ALBUMARTIST": "Various Artists", "GENRE": "Pop"}
    for number, (artist, ext) in enumerate((("Carol", "mp3"), ("Dave", "flac"),
                                            ("Erin", "ogg")), 1):
        path = os.path.join(out, "Compilation", f"0{number} {artist}.{ext}")
        tone(path)
        tags = dict(hits, TITLE=f"Song by {artist}", ARTIST=artist, TRACKNUMBER=str(number))
        if ext == "mp3":
            tag_mp3(path, tags)
        else:
            tag_vorbis(flac.FLAC(path) if ext == "flac" else oggvorbis.OggVorbis(path), tags)

    tone(os.path.join(out, "Odds", "tone.aiff"))
    with open(os.path.join(out, "Odds", "notes.txt"), "w") as f:
        f.write("not music\n")
    with open(os.path.join(out, "Odds", "broken.flac"), "wb") as f:
        f.write(b"fLaC" + b"\x00" * 7 + b"garbage" * 10)


def many(out, albums, tracks):
    model = os.path.join(out, "model.flac")
    tone(model, seconds=0.2)
    for album in range(1, albums + 1):
        folder = os.path.join(out, f"Album {album:02}")
        os.makedirs(folder)
        for track in range(1, tracks + 1):
            path = os.path.join(folder, f"{track:02}.flac")
            shutil.copy(model, path)
            tag_vorbis(flac.FLAC(path), {"TITLE": f"Track {track}", "ARTIST": f"Band {album:02}",
                                         "ALBUM": f"Album {album:02}", "TRACKNUMBER": str(track)})
    os.remove(model)


if __name__ == "__main__":
    if sys.argv[2] == "retag":
        path = sys.argv[1]
        tag_vorbis(flac.FLAC(path) if path.endswith(".flac") else oggvorbis.OggVorbis(path),
                   dict(arg.split("=", 1) for arg in sys.argv[3:]))
    elif sys.argv[2] == "tree":
        tree(sys.argv[1])
    else:
        many(sys.argv[1], int(sys.argv[3]), int(sys.argv[4]))
