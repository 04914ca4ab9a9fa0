#!/usr/bin/env bash
# Checks the code style: clang-format on every C++ file, the naming convention of
# .clang-tidy (readability-identifier-naming) on every translation unit of the project, and the
# direction of the includes between the desktop's window folders (scripts/layering.sh).
# Usage: style.sh BUILD_DIR [FUZZ_BUILD_DIR]
#   The build folders hold the compile databases (CMake writes compile_commands.json); the fuzz
#   targets are only in the second. Prints what is wrong and exits non-zero on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: style.sh BUILD_DIR [FUZZ_BUILD_DIR]}
fuzzbuild=${2:-}
jobs=$(nproc)
status=0

cd "$root"
mapfile -t sources < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' \
                                        'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')
if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/kolvane-format.$$; then
    head -60 /tmp/kolvane-format.$$
    echo "style: clang-format finds files that differ from .clang-format (run: clang-format -i FILE)"
    status=1
else
    echo "style: clang-format ok (${#sources[@]} files)"
fi
rm -f /tmp/kolvane-format.$$

# One compile database with every translation unit of the project (generated moc files left out).
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
python3 - "$root" "$db/compile_commands.json" "$build/compile_commands.json" ${fuzzbuild:+"$fuzzbuild/compile_commands.json"} <<'PY'
import json, os, sys
root, out, *dbs = sys.argv[1:]
seen, entries = set(), []
for path in dbs:
    for e in json.load(open(path)):
        f = os.path.normpath(os.path.join(e['directory'], e['file']))
        rel = os.path.relpath(f, root)
        if rel.split(os.sep)[0] in ('src', 'tests', 'bench', 'fuzz') and f not in seen:
            seen.add(f)
            entries.append(e)
json.dump(entries, open(out, 'w'))
print(f"style: naming check over {len(entries)} translation units")
PY
if ! run-clang-tidy-14 -p "$db" -j "$jobs" -quiet >"$db/tidy.log" 2>&1; then
    grep -E 'error:|warning:' "$db/tidy.log" | sort -u | head -60
    echo "style: the naming check (.clang-tidy) failed"
    status=1
else
    echo "style: naming check ok"
fi
# The window folders depend one way (the lists include no other window folder).
if ! bash "$root/scripts/layering.sh" "$root"; then
    status=1
fi
exit $status
