#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the player with logging on.
# The collection's data server is started first, when none runs, with the collection its
# settings name or else a demo collection. Without a display the player runs under Xvfb
# for a few seconds; the script then prints where its log and a screenshot are.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
player="$PWD/build-release/bin/QORaudioPlayer"
dataserver="$PWD/build-release/bin/catraxx-dataserver"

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

server_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:CATraxx.Dataserver 2>/dev/null | grep -q true
}

# The data server with the collection its settings name, else a demo collection (made once).
start_dataserver() {
  server_owned && return 0
  local catraxx_ini="${XDG_CONFIG_HOME:-$HOME/.config}/Fnp/CATraxx.ini" db=""
  if [ -f "$catraxx_ini" ]; then
    local folder name
    folder=$(awk -F= 'tolower($0) ~ /^\[/ { s = tolower($0) } s == "[config]" && tolower($1) == "datafolder" { print substr($0, index($0, "=") + 1) }' "$catraxx_ini")
    name=$(awk -F= 'tolower($0) ~ /^\[/ { s = tolower($0) } s == "[databases_v9]" && $1 == "1" { print substr($0, index($0, "=") + 1) }' "$catraxx_ini")
    [ -n "$name" ] && [ -f "$folder$name" ] && db="$folder$name"
  fi
  if [ -z "$db" ]; then
    db="${XDG_DATA_HOME:-$HOME/.local/share}/Fnp/CATraxx/Demo.db"
    mkdir -p "$(dirname "$db")"
    [ -f "$db" ] || "$dataserver" --create "$db"
  fi
  "$dataserver" --database "$db" >/dev/null 2>&1 &
  for _ in $(seq 100); do server_owned && return 0; sleep 0.05; done
  echo "The data server did not start." >&2
}

# A session bus of our own when there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  export DBUS_SESSION_BUS_ADDRESS=${bus% *}
  trap 'kill "${bus##* }" 2>/dev/null || true' EXIT
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  start_dataserver
  exec "$player" "$@"
fi

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; [ -n "${bus:-}" ] && kill "${bus##* }" 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display

start_dataserver
"$player" "$@" &
player_pid=$!
sleep 5
shot="${TMPDIR:-/tmp}/QORaudioPlayer-screenshot.png"
import -display "$display" -window root "$shot"
kill -TERM "$player_pid" 2>/dev/null || true
wait "$player_pid" || true
# The player leaves a data server it started running, as the collection application would.
dbus-send --session --dest=CATraxx.Dataserver /CATraxx/Dataserver CATraxx.Dataserver.Quit 2>/dev/null || true

# The documents folder as the player finds it: user-dirs.dirs, else ~/Documents.
docs="$HOME/Documents"
dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
if [ -f "$dirs" ]; then
  # shellcheck disable=SC1090
  docs=$(. "$dirs" && echo "${XDG_DOCUMENTS_DIR:-$HOME/Documents}")
fi
echo "Log:        $docs/QORdatafiles/QORaudioPlayer/QORlogfile.txt"
echo "Screenshot: $shot"
