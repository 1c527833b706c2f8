#!/usr/bin/env bash
# Installs the gapless benchmark's peer, mpv, from Debian's package when it is missing.
set -euo pipefail
command -v mpv >/dev/null && exit 0
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get install -y --no-install-recommends mpv
