#!/bin/bash
# Size of the archive after adding a generated library, after five organize/undo cycles of the
# whole library and after packing: the file-operation journal and the search index must not make
# it grow without end.
# Usage: bench/journal_size.sh KOLVANE-CLI [WORK-FOLDER] [COUNT]
set -euo pipefail
cli=$(realpath "$1")
work=${2:-/tmp/kolvane-journal-size}
count=${3:-20000}
here=$(dirname "$(realpath "$0")")
mkdir -p "$work"
/usr/bin/python3 "$here/make_library.py" --count "$count" "$work/library" >/dev/null
rm -rf "$work/home" "$work/base"
mkdir -p "$work/home"
export XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
db="$work/home/kolvane.db"
size() { stat -c %s "$db"; }
"$cli" --archive "$db" add "$work/library" >/dev/null
echo "after add: $(size) bytes"
for cycle in 1 2 3 4 5; do
    "$cli" --archive "$db" organize "$work/library" --base "$work/base" --folders artist/album \
        --names artist-title >/dev/null 2>&1 || true
    "$cli" --archive "$db" undo >/dev/null 2>&1 || true
    echo "after cycle $cycle: $(size) bytes"
done
"$cli" --archive "$db" pack >/dev/null
echo "after pack: $(size) bytes"
