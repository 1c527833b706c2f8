#!/usr/bin/env bash
# Builds the audio fuzz target with clang and runs it for a bounded time.
# Usage: run_fuzz.sh SOURCE_DIR BUILD_DIR SECONDS SEED_FOLDER...
set -euo pipefail
source_dir=$1 build_dir=$2 seconds=$3
shift 3

cmake -S "$source_dir/tests/audio/fuzz" -B "$build_dir" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++-14 -DQOR_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$build_dir" -j2 >/dev/null

# Seeds: each audio file once per format byte that its extension stands for, cut to 64 kB.
seeds="$build_dir/seeds" work="$build_dir/corpus"
rm -rf "$seeds" && mkdir -p "$seeds" "$work"
extensions=(mp3 wma ape flac wav ogg mpc aac m4a tta wv)
for folder in "$@"; do
  for file in "$folder"/*; do
    ext="${file##*.}"
    ext="${ext,,}"
    for i in "${!extensions[@]}"; do
      [ "${extensions[$i]}" = "$ext" ] || continue
      { printf "\\x$(printf %02x "$i")"; head -c 65536 "$file"; } >"$seeds/$(basename "$file").seed"
    done
  done
done

export TMPDIR="$build_dir"
"$build_dir/audio_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=70000 -print_final_stats=1 "$work" "$seeds" 2>&1 | tail -n 25
exit "${PIPESTATUS[0]}"
