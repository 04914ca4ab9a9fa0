#!/usr/bin/env bash
# Re-reading and mass-update benchmark. Over the library of bench/add_bench.sh (20,000 files by
# default): times the first kolvane-cli add into a new archive, then kolvane-cli reread
# --changed-only (every file unchanged) and a full kolvane-cli reread of the same archive, and
# prints each as a share of the first add. Then runs bench_tagedit (one field written into 1,000
# MP3 files by the mass update, against a bare read-and-write loop) when it is built.
# Each command's context switches (voluntary + involuntary) are printed beside its time.
# KOLVANE_BENCH_CPUS=2,3 runs the commands pinned to those processors (taskset).
# Usage: bench/tagedit_bench.sh [BUILD_DIR] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
count=${2:-20000}
base=${KOLVANE_BENCH_DIR:-/tmp/kolvane-bench}
cli=$build/src/cli/kolvane-cli

nice -n 15 /usr/bin/python3 "$root/bench/make_library.py" --count "$count" "$base/library"
export XDG_CONFIG_HOME=$base/config XDG_DATA_HOME=$base/data
lib=$base/library
n=$(grep -c . "$lib/manifest.tsv"); n=$((n - 1))
find "$lib" -type f -exec cat {} + > /dev/null   # warm cache
db=$base/tagedit.db
rm -f "$db" "$db-wal" "$db-shm"

pin=()
if [ -n "${KOLVANE_BENCH_CPUS:-}" ]; then pin=(taskset -c "$KOLVANE_BENCH_CPUS"); fi
# "seconds context-switches" of one command (to the millisecond: /usr/bin/time gives hundredths).
timed() {
  local start end cs
  start=$(date +%s%N)
  cs=$("${pin[@]}" /usr/bin/time -f "TIME %w %c" "$@" 2>&1 >/dev/null | grep '^TIME' | awk '{print $2 + $3}')
  end=$(date +%s%N)
  echo "$(awk "BEGIN{printf \"%.3f\", ($end - $start) / 1e9}") $cs"
}
read -r add add_cs < <(timed "$cli" --archive "$db" add "$lib")
read -r changed changed_cs < <(timed "$cli" --archive "$db" reread --changed-only)
read -r full full_cs < <(timed "$cli" --archive "$db" reread)
read -r open _ < <(timed "$cli" --archive "$db" info)
# Every row's title differs from its file's (another program changed the archive): every row is
# written again.
/usr/bin/python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); c.execute("update maindata set dTitle = null"); c.commit()' "$db"
read -r spoilt spoilt_cs < <(timed "$cli" --archive "$db" reread)
echo "processors: ${KOLVANE_BENCH_CPUS:-all $(nproc)}"
echo "kolvane-cli add, $n files, new archive: ${add}s, $add_cs context switches"
echo "kolvane-cli reread --changed-only, $n unchanged files: ${changed}s = $(awk "BEGIN{printf \"%.3f\", $changed/$add}") of the add (goal: under 0.1), $changed_cs context switches"
echo "kolvane-cli reread, $n files: ${full}s = $(awk "BEGIN{printf \"%.2f\", $full/$add}") of the add (goal: within 1.3), $full_cs context switches"
echo "kolvane-cli reread, $n files, every row's title differing: ${spoilt}s = $(awk "BEGIN{printf \"%.2f\", $spoilt/$add}") of the add, $spoilt_cs context switches"
echo "kolvane-cli info (starting and opening the archive, part of each reread above): ${open}s"

if [ -x "$build/bench/bench_tagedit" ]; then
  KOLVANE_BENCH_LIBRARY=$lib "$build/bench/bench_tagedit"
fi
