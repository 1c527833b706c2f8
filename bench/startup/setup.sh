#!/usr/bin/env bash
# Installs the start-up benchmark's peer, Strawberry, and the tools the benchmark drives the
# desktop with, from Debian's packages when they are missing.
set -euo pipefail
missing=()
for tool in strawberry:strawberry xdotool:xdotool playerctl:playerctl Xvfb:xvfb; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
