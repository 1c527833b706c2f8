#!/usr/bin/env bash
# Installs the import benchmark's peer, beets, from Debian's package when it is missing.
set -euo pipefail
command -v beet >/dev/null && exit 0
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get install -y --no-install-recommends beets
