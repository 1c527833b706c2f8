#!/usr/bin/env bash
# Importing a music library into an empty collection with catraxx-dataserver --import,
# against beets importing it into an empty library of its own (beet import -A -C -W -q: no
# autotagging, no copying, no tag writes; a throw-away configuration), and a rescan with
# nothing changed against beet update, in the same run; ours and beets take turns going
# first. The library is the audio summary benchmark's: the fixtures of the eight formats both
# read, copied COPIES times (92 copies: about 2,000 files). Times are the processor seconds
# (user and system) of the whole command, start-up included, so that other programs on a
# shared machine do not count.
#
# Usage: import_bench.sh DATASERVER FIXTURE_DIR WORK_DIR [COPIES] [RUNS]
# Exits with 77 when beets cannot be installed.
set -euo pipefail
server=$1 fixtures=$2 work=$3 copies=${4:-92} runs=${5:-5}
"$(dirname "$0")/setup.sh" || exit 77

rm -rf "$work"
mkdir -p "$work/library" "$work/config" "$work/beets/music"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen BEETSDIR=$work/beets
cat >"$work/beets/config.yaml" <<YAML
directory: $work/beets/music
library: $work/beets/library.db
plugins: []
import:
  copy: no
  write: no
  autotag: no
  resume: no
  incremental: no
YAML
shopt -s nullglob
for ((i = 0; i < copies; i++)); do
  mkdir -p "$work/library/album$i"
  cp "$fixtures"/*.{mp3,wma,wav,ogg,flac,m4a,tta,wv} "$work/library/album$i/"
done
files=$(find "$work/library" -type f | wc -l)

# Adds the processor seconds a command takes to the array named first; the command must
# succeed.
timed() {
  local -n times=$1
  shift
  if ! /usr/bin/python3 -c '
import os, subprocess, sys
child = subprocess.Popen(sys.argv[2:], stdout=open(sys.argv[1], "w"), stderr=subprocess.STDOUT)
_, status, usage = os.wait4(child.pid, 0)
print(usage.ru_utime + usage.ru_stime)
sys.exit(os.waitstatus_to_exitcode(status))' "$work/output" "$@" >"$work/time"; then
    echo "failed: $*" >&2
    tail -5 "$work/output" >&2
    exit 1
  fi
  times+=("$(cat "$work/time")")
}

ours_import=() ours_rescan=() beets_import=() beets_update=()
ours() {
  rm -f "$work/ours.db"*
  "$server" --create "$work/ours.db"
  timed ours_import "$server" --database "$work/ours.db" --import "$work/library"
  timed ours_rescan "$server" --database "$work/ours.db" --import "$work/library"
}
beets() {
  rm -f "$work/beets/library.db"
  timed beets_import beet import -A -C -W -q "$work/library"
  timed beets_update beet update
}
for ((run = 0; run < runs; run++)); do
  if ((run % 2 == 0)); then ours; beets; else beets; ours; fi
done

tracks=$("$server" --database "$work/ours.db" --print-xml "" | grep -o 'TrackCount="[0-9]*"')
echo "collection: $tracks; beets library: $(beet ls | wc -l) items"
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
oi=$(median "${ours_import[@]}") orr=$(median "${ours_rescan[@]}")
bi=$(median "${beets_import[@]}") bu=$(median "${beets_update[@]}")
awk -v n="$files" -v oi="$oi" -v orr="$orr" -v bi="$bi" -v bu="$bu" 'BEGIN {
  printf "%d files; files per second: import ours %.0f, beets %.0f; rescan ours %.0f, beet update %.0f\n", n, n / oi, n / bi, n / orr, n / bu
  printf "rescan of the unchanged library: ours %.3f s, beet update %.3f s, ratio %.3f\n", orr, bu, orr / bu
  printf "our rescan against our fresh import: ratio %.3f\n", orr / oi
  printf "import of a %d-file library into an empty collection: ours %.3f s, beets %.3f s, ratio %.3f\n", n, oi, bi, oi / bi
}'
rm -rf "$work/library"
