#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) and runs them.
# Usage: fuzz.sh SECONDS [TARGET...]
#   SECONDS 0: run each target once over its seed corpus (what the test command does);
#   otherwise fuzz each target that long, growing a scratch corpus under build/fuzz-corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-0}; shift || true
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined" \
      -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DKOLVANE_BUILD_GUI=OFF -DKOLVANE_BUILD_TESTS=OFF -DKOLVANE_BUILD_BENCH=OFF \
      -DKOLVANE_BUILD_FUZZ=ON >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$root"/fuzz/corpus/*/; do [ -d "$d" ] && targets+=("$(basename "$d")"); done
fi
[ ${#targets[@]} -eq 0 ] && { echo "fuzz: no targets yet"; exit 0; }
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$t"
  if [ "$seconds" = 0 ]; then
    if "$build/fuzz/$t" -runs=0 "$seeds" >"$build/$t.log" 2>&1; then
      echo "fuzz $t: seed corpus ok ($(ls "$seeds" | wc -l) inputs)"
    else
      echo "fuzz $t: FAILED on its seed corpus"; tail -40 "$build/$t.log"; failed=1
    fi
  else
    work="$root/build/fuzz-corpus/$t"; mkdir -p "$work"
    if "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
         -artifact_prefix="$build/$t-" "$work" "$seeds" >"$build/$t.log" 2>&1; then
      echo "fuzz $t: $(grep -Eo 'Done [0-9]+ runs' "$build/$t.log" | tail -1) in ${seconds}s, no finding"
    else
      echo "fuzz $t: FINDING"; tail -60 "$build/$t.log"; failed=1
    fi
  fi
done
exit $failed
