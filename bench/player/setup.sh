#!/usr/bin/env bash
# Installs the player benchmark's peer, Audacious, from Debian's package when it is missing.
set -euo pipefail
command -v audacious >/dev/null && exit 0
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get install -y --no-install-recommends audacious
