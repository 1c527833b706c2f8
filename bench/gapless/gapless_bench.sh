#!/usr/bin/env bash
# The gap at a track change: two tracks cut from one continuous 997 Hz tone played in a row to
# a PulseAudio null sink and recorded from its monitor; the gap is the silence between the
# first track's last sample and the second's first. The player plays them from a passed
# playlist, with its option GaplessPlayback off and on; mpv plays the same two files with
# --gapless-audio=yes, in the same run. Two pairs: FLAC, and MP3 with the encoder's delay and
# padding. Medians of RUNS runs.
#
# The player gets what it has at a user's: a session bus of its own, the data server on a
# collection made by importing the tracks' folder, and a passed playlist file naming them.
#
#   bench/gapless/gapless_bench.sh PLAYER DATASERVER [RUNS=3]
#
# Exits with 77 when mpv cannot be installed. Needs ffmpeg, pulseaudio, parec, dbus-daemon
# and python3. The last line's ratio compares the gaps plus one sample, so that two players
# without a gap compare as 1.00.
set -euo pipefail
player=$(realpath "$1")
server=$(realpath "$2")
runs=${3:-3}
seconds=4 # of each track
"$(dirname "$0")/setup.sh" || exit 77
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
trap 'stop_services "$work"' EXIT

# shellcheck source=bench/private_services.sh
source "$here/../private_services.sh"
use_private_home "$work"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME/QOR" "$work/music"
start_null_sink "$work"
start_session_bus "$work"

# The tone cut in the middle of a period, each part tagged as a track of its album.
cut=$((seconds * 44100 + 37))
tone="sine=frequency=997:duration=$((2 * seconds + 1)):sample_rate=44100"
for format in flac mp3; do
    folder=$work/music/$format
    mkdir -p "$folder"
    ffmpeg -v error -y -f lavfi -i "$tone,atrim=end_sample=$cut" -ac 2 -ar 44100 \
        -metadata title="Part 1" -metadata track=1 -metadata album="Tone $format" "$folder/1.$format"
    ffmpeg -v error -y -f lavfi -i "$tone,atrim=start_sample=$cut:end_sample=$((2 * cut))" \
        -ac 2 -ar 44100 -metadata title="Part 2" -metadata track=2 \
        -metadata album="Tone $format" "$folder/2.$format"
done

import_collection "$server" "$work"
start_dataserver "$server"

# playlist FORMAT: a passed playlist file naming the two tracks of the format, in order.
playlist() {
    local format=$1 file=$work/FNP000001.m3u part id
    printf '%s\r\n' "#CATraxx EXEfile=$server" "#CATraxx Database=$database" \
        "#CATraxx Type=Playlist" "#CATraxx ID=0" "#CATraxx Artist=" "#CATraxx Title=Bench" \
        "#" >"$file"
    for part in 1 2; do
        id=$(collection_value "SELECT TrackID FROM AudioFileLink WHERE Filename = ?" \
            "$part.$format")
        printf '%s\r\n' "#CATraxx ID=$id" "#CATraxx Artist=Bench" "#CATraxx Title=Part $part" \
            "$work/music/$format/$part.$format" >>"$file"
    done
    echo "$file"
}

# Runs a program for both tracks and a margin, then ends it; prints the gap it left.
gap() {
    parec --device=bench.monitor --latency-msec=10 --raw --format=s16le --rate=44100 \
        --channels=2 >"$work/recording" &
    local recorder=$!
    timeout -s TERM "$((2 * seconds + 8))" "$@" >"$work/output" 2>&1 || true
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    python3 "$here/gap.py" "$work/recording" ||
        { echo "$1:" >&2; tail -5 "$work/output" >&2; exit 1; }
}

ours() { # ours GAPLESS FORMAT
    printf '[Options]\nStartPlayAutomatically=1\nCheckUpdates=0\nGaplessPlayback=%s\n' "$1" \
        >"$XDG_CONFIG_HOME/QOR/QORaudioPlayer.ini"
    gap "$player" "$(playlist "$2")"
}
peer() { # peer FORMAT
    gap mpv --no-config --no-video --gapless-audio=yes --ao=pulse \
        "$work/music/$1/1.$1" "$work/music/$1/2.$1"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for format in flac mp3; do
    off=() on=() mpv=()
    for ((run = 0; run < runs; run++)); do
        off+=("$(ours 0 "$format")")
        on+=("$(ours 1 "$format")")
        mpv+=("$(peer "$format")")
    done
    printf '%s: gap in samples with GaplessPlayback off %s, on %s; mpv %s\n' "$format" \
        "$(median "${off[@]}")" "$(median "${on[@]}")" "$(median "${mpv[@]}")"
    last_on=$(median "${on[@]}") last_mpv=$(median "${mpv[@]}")
done
awk -v on="$last_on" -v mpv="$last_mpv" 'BEGIN {
  printf "gap at the track change with GaplessPlayback on (samples, mp3): ours %d, mpv %d, ratio %.2f\n", on, mpv, (on + 1) / (mpv + 1)
}'
