#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the player with logging on.
# Without a display the player runs under Xvfb for a few seconds; the script then prints
# where its log and a screenshot are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
player="$PWD/build-release/app/QORaudioPlayer"

# Logging on: the root value "LogMode" of the player's settings.
ini="${XDG_CONFIG_HOME:-$HOME/.config}/QOR/QORaudioPlayer.ini"
mkdir -p "$(dirname "$ini")"
touch "$ini"
awk 'BEGIN { done = 0 }
     !done && /^\[/ { print "LogMode=1"; done = 1 }
     !done && tolower($0) ~ /^[ \t]*logmode[ \t]*=/ { next }
     { print }
     END { if (!done) print "LogMode=1" }' "$ini" >"$ini.new"
mv "$ini.new" "$ini"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "$@"
fi

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display

"$player" "$@" &
player_pid=$!
sleep 5
shot="${TMPDIR:-/tmp}/QORaudioPlayer-screenshot.png"
import -display "$display" -window root "$shot"
kill -TERM "$player_pid" 2>/dev/null || true
wait "$player_pid" || true

# The documents folder as the player finds it: user-dirs.dirs, else ~/Documents.
docs="$HOME/Documents"
dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
if [ -f "$dirs" ]; then
  # shellcheck disable=SC1090
  docs=$(. "$dirs" && echo "${XDG_DOCUMENTS_DIR:-$HOME/Documents}")
fi
echo "Log:        $docs/QORdatafiles/QORaudioPlayer/QORlogfile.txt"
echo "Screenshot: $shot"
