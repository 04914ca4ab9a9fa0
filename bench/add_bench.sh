#!/usr/bin/env bash
# Adding benchmark: generates the library once (20,000 files by default, and a 5,000-file one to
# show that memory does not grow with the library), then times kolvane-cli add into a new archive
# and again over the same folder, with peak memory, and runs bench_add (bare reads, reading rows,
# inserting rows, adding in-process). Usage: bench/add_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
count=${2:-20000}
base=${KOLVANE_BENCH_DIR:-/tmp/kolvane-bench}
cli=$build/src/cli/kolvane-cli

nice -n 15 /usr/bin/python3 "$root/bench/make_library.py" --count "$count" "$base/library"
nice -n 15 /usr/bin/python3 "$root/bench/make_library.py" --count 5000 "$base/library-5000"

export XDG_CONFIG_HOME=$base/config XDG_DATA_HOME=$base/data
for lib in "$base/library-5000" "$base/library"; do
  n=$(grep -c . "$lib/manifest.tsv"); n=$((n - 1))
  find "$lib" -type f -exec cat {} + > /dev/null   # warm cache
  rm -f "$base/bench.db" "$base/bench.db-wal" "$base/bench.db-shm"
  for run in new again; do
    out=$( { /usr/bin/time -f "TIME %e %M" "$cli" --archive "$base/bench.db" add "$lib" > /dev/null; } 2>&1 | grep '^TIME' )
    secs=$(echo "$out" | cut -d' ' -f2); kb=$(echo "$out" | cut -d' ' -f3)
    echo "kolvane-cli add, $n files, $run archive: ${secs}s, $(awk "BEGIN{printf \"%d\", $n/$secs}") files/s, peak RSS ${kb} KiB"
  done
done

KOLVANE_BENCH_LIBRARY=$base/library "$build/bench/bench_add"
