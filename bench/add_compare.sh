#!/usr/bin/env bash
# Compares adding with two builds of kolvane-cli (say, before and after a change): each adds the
# generated library (20,000 files by default, made as add_bench.sh makes it) into a new archive,
# in turns, RUNS times; prints the least and the median wall and CPU time of each and their ratios.
# On a shared or virtual machine single runs vary by a fifth or more: compare the medians, and
# the least times, of enough runs.
# Usage: bench/add_compare.sh BUILD_BEFORE BUILD_AFTER [RUNS] [COUNT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$1
after=$2
runs=${3:-10}
count=${4:-20000}
base=${KOLVANE_BENCH_DIR:-/tmp/kolvane-bench}
lib=$base/library
[ "$count" = 20000 ] || lib=$base/library-$count

nice -n 15 /usr/bin/python3 "$root/bench/make_library.py" --count "$count" "$lib"
find "$lib" -type f -exec cat {} + > /dev/null # warm cache

export XDG_CONFIG_HOME=$base/config XDG_DATA_HOME=$base/data
times=$(mktemp)
trap 'rm -f "$times" "$base/compare.db" "$base/compare.db-wal" "$base/compare.db-shm"' EXIT
for _ in $(seq "$runs"); do
  for which in before after; do
    build=$before
    [ "$which" = after ] && build=$after
    rm -f "$base/compare.db" "$base/compare.db-wal" "$base/compare.db-shm"
    { /usr/bin/time -f "$which %e %U %S %M" "$build/src/cli/kolvane-cli" --archive "$base/compare.db" add "$lib" \
        > /dev/null; } 2>&1 | tail -1 >> "$times"
  done
done
/usr/bin/python3 - "$times" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    which, wall, user, system, kib = line.split()
    runs.setdefault(which, []).append((float(wall), float(user) + float(system), int(kib)))
for which in ("before", "after"):
    r = runs[which]
    wall = [x[0] for x in r]
    cpu = [x[1] for x in r]
    print(f"{which:6s} wall least {min(wall):.2f} s, median {statistics.median(wall):.2f} s; "
          f"CPU least {min(cpu):.2f} s, median {statistics.median(cpu):.2f} s; peak {max(x[2] for x in r)} KiB")
def ratio(pick, index):
    return pick([x[index] for x in runs["after"]]) / pick([x[index] for x in runs["before"]])
print(f"after/before: wall least {ratio(min, 0):.2f}, median {ratio(statistics.median, 0):.2f}; "
      f"CPU least {ratio(min, 1):.2f}, median {ratio(statistics.median, 1):.2f}")
PY
