#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: each fuzz target over its
# seed corpus, the style check (clang-format and the naming convention of .clang-tidy), then the
# unit and program tests under CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" test
jobs=$(nproc)

cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/test" -j "$jobs"

status=0
bash "$root/scripts/fuzz.sh" 0 || status=1
bash "$root/scripts/style.sh" "$root/build/test" "$root/build/fuzz" || status=1

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs" || status=1
# The Debian package and the installed layout.
bash "$root/scripts/package.sh" "$root/build/test" || status=1
exit $status
