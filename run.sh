#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the player with logging on
# (scripts/start-player: without arguments a demo library plays; --music plays the user's
# music folder).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
exec scripts/start-player build-release/bin "$@"
