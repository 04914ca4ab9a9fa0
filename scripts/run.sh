#!/usr/bin/env bash
# Installs what is missing, builds Kolvane and starts it on its default archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKOLVANE_BUILD_TESTS=OFF -DKOLVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target kolvane kolvane-cli
exec "$root/build/release/src/gui/kolvane" "$@"
