#!/usr/bin/env bash
# The whole player process playing a 60 s FLAC to a PulseAudio null sink, against Audacious
# playing it headless (audacious -H), in the same run: the processor seconds (user and
# system) and the peak resident memory of each, medians of RUNS runs; the two take turns
# going first. Each program is ended with SIGTERM a fixed time after its start (the track's
# length and a margin), so both run the same wall time, start-up included.
#
# The player gets what it has at a user's: a session bus of its own, the data server on a
# collection made by importing the FLAC's folder, the collection application's settings in
# a private HOME, and a passed playlist file naming the track, with StartPlayAutomatically
# on. A recorder stays on the sink's monitor throughout a run, so the sink runs at a sound
# card's low latency, and tells whether the music was heard.
#
#   bench/player/player_bench.sh PLAYER DATASERVER [SECONDS=60] [RUNS=3]
#
# Exits with 77 when Audacious cannot be installed. Needs ffmpeg, pulseaudio, parec,
# dbus-daemon and python3.
set -euo pipefail
player=$(realpath "$1")
server=$(realpath "$2")
seconds=${3:-60}
runs=${4:-3}
margin=5
"$(dirname "$0")/setup.sh" || exit 77

work=$(mktemp -d)
trap 'stop_services "$work"' EXIT

# shellcheck source=bench/private_services.sh
source "$(dirname "$0")/../private_services.sh"
use_private_home "$work"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME/QOR" "$work/music"
start_null_sink "$work"
start_session_bus "$work"

music=$work/music/Bench/music.flac
make_music "$music" "$seconds"

# The collection: the application's settings, then the music folder imported into a new
# database; the data server stays on the bus for every run.
import_collection "$server" "$work"
track=$("$server" --database "$database" --print-xml AlbumID=1 |
    grep -o '<Track ID="[0-9]*"' | grep -o '[0-9]*' | head -1)
[ -n "$track" ] || { echo "the import made no track" >&2; exit 1; }
start_dataserver "$server"

playlist=$work/FNP000001.m3u
printf '%s\r\n' "#CATraxx EXEfile=$server" "#CATraxx Database=$database" \
    "#CATraxx Type=Playlist" "#CATraxx ID=0" "#CATraxx Artist=" "#CATraxx Title=Bench" "#" \
    "#CATraxx ID=$track" "#CATraxx Artist=Bench" "#CATraxx Title=Music" "$music" >"$playlist"

# Seconds of the recording (16-bit stereo at 44.1 kHz) in which something was heard.
heard() {
    python3 -c '
import array, math, sys
samples = array.array("h", open(sys.argv[1], "rb").read())
second = 2 * 44100
loud = 0
for start in range(0, len(samples) - second + 1, second):
    block = samples[start:start + second]
    loud += math.sqrt(sum(s * s for s in block) / second) > 300
print(loud)' "$1"
}

# Runs a program for the track's length and the margin, then ends it with SIGTERM; adds
# its processor seconds and peak resident memory (KiB) to the arrays named first.
measure() {
    local -n cpu=$1 memory=$2
    shift 2
    parec --device=bench.monitor --latency-msec=10 --raw --format=s16le --rate=44100 \
        --channels=2 >"$work/recording" &
    local recorder=$!
    /usr/bin/time -f "%U %S %M" -o "$work/time" \
        timeout -s TERM "$((seconds + margin))" "$@" >"$work/output" 2>&1 || true
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    local loud
    loud=$(heard "$work/recording")
    if ((loud < seconds - 2)); then
        echo "$1 was heard for $loud s of $seconds s" >&2
        tail -5 "$work/output" >&2
        exit 1
    fi
    # The last line: time first notes the exit status that SIGTERM gave.
    cpu+=("$(tail -1 "$work/time" | awk '{ printf "%.3f", $1 + $2 }')")
    memory+=("$(tail -1 "$work/time" | awk '{ print $3 }')")
}

# Each run starts from the same settings: ours as written here, Audacious's its defaults.
ours_cpu=() ours_memory=() peer_cpu=() peer_memory=()
ours() {
    printf '[Options]\nStartPlayAutomatically=1\nCheckUpdates=0\n' \
        >"$XDG_CONFIG_HOME/QOR/QORaudioPlayer.ini"
    measure ours_cpu ours_memory "$player" "$playlist"
}
peer() {
    rm -rf "$XDG_CONFIG_HOME/audacious"
    measure peer_cpu peer_memory audacious -H "$music"
}
for ((run = 0; run < runs; run++)); do
    if ((run % 2 == 0)); then ours; peer; else peer; ours; fi
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
oc=$(median "${ours_cpu[@]}") pc=$(median "${peer_cpu[@]}")
om=$(median "${ours_memory[@]}") pm=$(median "${peer_memory[@]}")
awk -v s="$seconds" -v r="$runs" -v oc="$oc" -v pc="$pc" -v om="$om" -v pm="$pm" 'BEGIN {
  printf "%d s of FLAC, medians of %d runs\n", s, r
  printf "player peak memory (MiB): ours %.1f, audacious %.1f, ratio %.2f\n", om / 1024, pm / 1024, om / pm
  printf "player CPU: ours %.3f, audacious %.3f, ratio %.2f\n", oc, pc, oc / pc
}'
