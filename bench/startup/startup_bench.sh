#!/usr/bin/env bash
# The player's start-up and its memory while it plays, against Strawberry, in the same run:
#
# - start-up: from starting the program to its main window shown on the display, which for
#   the player is also the end of its whole start-up (the window shows once its creation is
#   done: settings, sound output, data server, collection database, playlist);
# - memory: the resident memory, after 30 s of play, of the program and of every helper
#   process it starts (the player: itself and its web view's processes; Strawberry: itself and
#   its tag reader), as the sum of their resident sizes and as the sum of their proportional
#   sizes (each shared page counted once over the processes that share it). The data server,
#   which the benchmark starts as the collection application would, is shown on its own.
#
# Medians of RUNS runs; the two take turns going first. Both run on the same desktop of the
# benchmark's own: Xvfb, a session bus, a PulseAudio null sink, a private HOME. The player
# has the data server running on a collection of 2,000 tracks and is started with a passed
# playlist naming the track, with StartPlayAutomatically on; Strawberry is started with the
# same file and told to play it (its own collection stays empty). playerctl tells when each
# one plays.
#
#   bench/startup/startup_bench.sh PLAYER DATASERVER [RUNS=3] [PLAY_SECONDS=30]
#
# Exits with 77 when Strawberry cannot be installed. Needs ffmpeg, pulseaudio, dbus-daemon,
# Xvfb, xdotool, playerctl and python3.
set -euo pipefail
player=$(realpath "$1")
server=$(realpath "$2")
runs=${3:-3}
play_seconds=${4:-30}
"$(dirname "$0")/setup.sh" || exit 77

work=$(mktemp -d)
trap 'stop_services "$work"' EXIT

# shellcheck source=bench/private_services.sh
source "$(dirname "$0")/../private_services.sh"
use_private_home "$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME/QOR" "$work/music"
start_null_sink "$work"
start_session_bus "$work"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")

# The played file: music-like material, longer than the measurement.
music=$work/music/Bench/music.flac
make_music "$music" $((play_seconds + 30))
# The rest of the 2,000 tracks: 100 folders of 20 short files each, named by the folder.
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=1" -ar 44100 "$work/short.flac"
for album in $(seq -w 1 100); do
    mkdir -p "$work/music/Album $album"
    for track in $(seq -w 1 20); do
        [ "$album$track" = 10020 ] && continue # the played track is the 2,000th
        ln "$work/short.flac" "$work/music/Album $album/$track Track $album-$track.flac"
    done
done

import_collection "$server" "$work"
tracks=$(collection_value "SELECT COUNT(*) FROM Track")
track=$(collection_value "SELECT TrackID FROM Track WHERE Title = 'Music'")
[ -n "$track" ] || { echo "the import made no track of the played file" >&2; exit 1; }
start_dataserver "$server"

playlist=$work/FNP000001.m3u

# Milliseconds since the epoch.
now() { date +%s%3N; }

# The processes started by pid, and theirs, with pid itself.
tree() {
    local pid
    echo "$1"
    for pid in $(ps -o pid= --ppid "$1"); do tree "$pid"; done
}

# Memory (KiB) of the given processes together: FIELD is "Rss" or "Pss" of smaps_rollup.
resident() {
    local field=$1 pid total=0 kib
    shift
    for pid in "$@"; do
        kib=$(awk -v f="$field:" '$1 == f { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
        total=$((total + ${kib:-0}))
    done
    echo "$total"
}

# Runs one program: its start-up (ms) and its memory after the play time (KiB, resident and
# proportional) are added to the arrays named first; the player's name for playerctl fourth,
# then the command.
measure() {
    local -n startup=$1 memory=$2 proportional=$3
    local name=$4 began shown processes
    shift 4
    began=$(now)
    "$@" >"$work/output" 2>&1 &
    running=$!
    until xdotool search --onlyvisible --pid "$running" >/dev/null 2>&1; do
        kill -0 "$running" 2>/dev/null || { echo "$1 ended:" >&2; tail -5 "$work/output" >&2; exit 1; }
        sleep 0.01
    done
    shown=$(now)
    startup+=("$((shown - began))")
    for _ in $(seq 3000); do
        [ "$(playerctl -p "$name" status 2>/dev/null)" = Playing ] && break
        sleep 0.01
    done
    [ "$(playerctl -p "$name" status 2>/dev/null)" = Playing ] ||
        { echo "$1 does not play" >&2; tail -5 "$work/output" >&2; exit 1; }
    sleep "$play_seconds"
    processes=$(tree "$running")
    # shellcheck disable=SC2086
    memory+=("$(resident Rss $processes)")
    # shellcheck disable=SC2086
    proportional+=("$(resident Pss $processes)")
    [ "$name" = QORaudioPlayer ] && server_memory+=("$(resident Rss "$dataserver")")
    kill -TERM "$running"
    wait "$running" 2>/dev/null || true
    running=""
}

ours_startup=() ours_memory=() ours_pss=() peer_startup=() peer_memory=() peer_pss=()
server_memory=()
ours() {
    printf '[Options]\nStartPlayAutomatically=1\nCheckUpdates=0\n' \
        >"$XDG_CONFIG_HOME/QOR/QORaudioPlayer.ini"
    printf '%s\r\n' "#CATraxx EXEfile=$server" "#CATraxx Database=$database" \
        "#CATraxx Type=Playlist" "#CATraxx ID=0" "#CATraxx Artist=" "#CATraxx Title=Bench" "#" \
        "#CATraxx ID=$track" "#CATraxx Artist=Bench" "#CATraxx Title=Music" "$music" >"$playlist"
    measure ours_startup ours_memory ours_pss QORaudioPlayer "$player" "$playlist"
}
peer() {
    rm -rf "$XDG_CONFIG_HOME/strawberry" "$XDG_DATA_HOME/strawberry" "$XDG_CACHE_HOME/strawberry"
    measure peer_startup peer_memory peer_pss strawberry strawberry --play "$music"
}
for ((run = 0; run < runs; run++)); do
    if ((run % 2 == 0)); then ours; peer; else peer; ours; fi
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
os=$(median "${ours_startup[@]}") ps=$(median "${peer_startup[@]}")
om=$(median "${ours_memory[@]}") pm=$(median "${peer_memory[@]}")
oq=$(median "${ours_pss[@]}") pq=$(median "${peer_pss[@]}") sm=$(median "${server_memory[@]}")
awk -v n="$tracks" -v r="$runs" -v p="$play_seconds" -v os="$os" -v ps="$ps" -v om="$om" -v pm="$pm" \
    -v oq="$oq" -v pq="$pq" -v sm="$sm" 'BEGIN {
  printf "collection of %d tracks, medians of %d runs; the data server: %.1f MiB resident\n", n, r, sm / 1024
  printf "proportional memory after %d s of play (MiB): ours %.1f, strawberry %.1f, ratio %.2f\n", p, oq / 1024, pq / 1024, oq / pq
  printf "resident memory after %d s of play (MiB): ours %.1f, strawberry %.1f, ratio %.2f\n", p, om / 1024, pm / 1024, om / pm
  printf "start-up to the window shown (ms): ours %d, strawberry %d, ratio %.2f\n", os, ps, os / ps
}'
