#!/usr/bin/env bash
# Whole-command timings of kolvane-cli search on a large archive: wall time and peak memory of
# the first rows (--limit 100), the count (--count) and the whole result as a table and as JSON,
# with rows written per second; kolvane-cli info on the same archive as the baseline.
# Usage: bench/cli_search_bench.sh [BUILD_DIR] [ARCHIVE]
# ARCHIVE defaults to the one bench_search generates (1,000,000 rows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
archive=${2:-${KOLVANE_BENCH_ARCHIVE:-/tmp/kolvane-search-bench-1000000.db}}
cli=$build/src/cli/kolvane-cli
export XDG_CONFIG_HOME=$(mktemp -d) # default column choice, not the user's
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
[ -f "$archive" ] || { echo "no archive at $archive (run bench_search first)" >&2; exit 1; }
cat "$archive" > /dev/null # warm cache

# run LABEL ARGS...: prints the wall time, peak memory and, for whole results, rows per second.
run() {
  local label=$1; shift
  local out
  out=$( { /usr/bin/time -f "TIME %e %M" "$cli" --archive "$archive" "$@" > "$XDG_CONFIG_HOME/out"; } 2>&1 | grep '^TIME' || true)
  local secs kb
  secs=$(echo "$out" | cut -d' ' -f2); kb=$(echo "$out" | cut -d' ' -f3)
  local lines
  lines=$(wc -l < "$XDG_CONFIG_HOME/out")
  printf '%-48s %7.2fs  peak RSS %7d KiB  %9d lines out' "$label" "$secs" "$kb" "$lines"
  if [ "${ROWS:-}" ]; then
    printf '  %9.0f rows/s' "$(awk "BEGIN{print $ROWS/($secs > 0 ? $secs : 0.01)}")"
  fi
  printf '\n'
}

run "info" info
run "Artist Contains zyxwv --limit 100" search Artist Contains zyxwv --limit 100
run "Artist Contains the --limit 100" search Artist Contains the --limit 100
run "Artist Contains zyxwv --count" search Artist Contains zyxwv --count
run "Artist Contains the --count" search Artist Contains the --count
run "Year = 1999 --count" search Year = 1999 --count
rows=$("$cli" --archive "$archive" search Artist Contains the --count 2>/dev/null || echo 0)
ROWS=$rows run "Artist Contains the (table, $rows rows)" search Artist Contains the
ROWS=$rows run "Artist Contains the --json ($rows rows)" search Artist Contains the --json
