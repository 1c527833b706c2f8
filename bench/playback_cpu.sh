#!/usr/bin/env bash
# CPU time (user + system) of playing the same audio to a PulseAudio null sink with our
# command-line player, with mpv and with ffmpeg (which decodes straight to PulseAudio, the
# floor), and the time from stream creation to our first sample being heard.
#
#   bench/playback_cpu.sh QORPLAY [SECONDS=60] [RUNS=3]
#
# Runs its own PulseAudio daemon with one null sink. A recorder stays on the sink's monitor
# throughout, so the sink runs at a sound card's low latency instead of a null sink's 2 s
# blocks; every player meets the same sink. Needs ffmpeg, mpv, pulseaudio, parec.
set -euo pipefail
qorplay=$(realpath "$1")
seconds=${2:-60}
runs=${3:-3}

work=$(mktemp -d)
cleanup() {
    [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null || true
    [ -n "${daemon:-}" ] && kill "$daemon" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work
# shellcheck source=bench/private_services.sh
source "$(dirname "$0")/private_services.sh"
start_null_sink "$work"
parec --device=bench.monitor --latency-msec=10 >/dev/null &
recorder=$!

make_music "$work/music.flac" "$seconds"
ffmpeg -v error -y -i "$work/music.flac" -c:a libmp3lame -b:a 192k "$work/music.mp3"

# Prints the user + system seconds of one run of a command.
cpu() {
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >"$work/out" 2>/dev/null
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

lines=()
for file in "$work/music.flac" "$work/music.mp3"; do
    kind=$(tr '[:lower:]' '[:upper:]' <<<"${file##*.}")
    ours=() mpv=() ffmpeg=() first=()
    for _ in $(seq "$runs"); do
        ours+=("$(cpu "$qorplay" --quiet "$file")")
        first+=("$(awk '/first sound/ { print $4 }' "$work/out")")
        mpv+=("$(cpu mpv --no-config --no-video --ao=pulse --really-quiet "$file")")
        ffmpeg+=("$(cpu ffmpeg -v error -nostdin -re -i "$file" -f pulse default)")
    done
    o=$(printf '%s\n' "${ours[@]}" | median)
    m=$(printf '%s\n' "${mpv[@]}" | median)
    f=$(printf '%s\n' "${ffmpeg[@]}" | median)
    echo "first sample heard, $kind: ours $(printf '%s\n' "${first[@]}" | median) ms (median of $runs)"
    lines+=("CPU seconds to play $seconds s of $kind: ours $o, ffmpeg $f, ratio $(ratio "$o" "$f")")
    lines+=("CPU seconds to play $seconds s of $kind: ours $o, mpv $m, ratio $(ratio "$o" "$m")")
done
printf '%s\n' "${lines[@]}"
