#!/usr/bin/env bash
# Whole-command timings and peak memory of kolvane-cli check, duplicates (by size, by title and
# artist, by content) and export (csv, xlsx) over a library of hard links (make_link_library.py,
# 966,250 files by default). Usage: bench/maintenance_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
count=${2:-966250}
base=${KOLVANE_BENCH_DIR:-/tmp/kolvane-links-bench}
cli=$build/src/cli/kolvane-cli

nice -n 15 /usr/bin/python3 "$root/bench/make_link_library.py" --count "$count" "$base"
export XDG_CONFIG_HOME=$base/config XDG_DATA_HOME=$base/data
archive=$base/archive-$count.db
if [ ! -f "$archive" ]; then
  "$cli" --archive "$archive" add "$base/lib" > /dev/null 2>&1
fi

measure() {
  local name=$1; shift
  /usr/bin/time -o "$base/time.txt" -f "%e %M" "$cli" --archive "$archive" "$@" > /dev/null 2> "$base/stderr.txt"
  echo "$name: $(cut -d' ' -f1 "$base/time.txt")s, peak RSS $(cut -d' ' -f2 "$base/time.txt") KiB"
}

measure "check ($count files, none missing)" check
measure "duplicates --by size" duplicates --by size
measure "duplicates --by title-artist" duplicates --by title-artist
measure "duplicates --by title-artist --json" duplicates --by title-artist --json
measure "duplicates --by content" duplicates --by content
measure "export csv" export --format csv "$base/out.csv"
measure "export xlsx" export --format xlsx "$base/out.xlsx"
rm -f "$base/out.csv" "$base/out.xlsx"
