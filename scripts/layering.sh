#!/usr/bin/env bash
# Checks that the desktop's window folders depend one way: the result lists (src/gui/lists) are
# used by the tag windows, the collections, the player, the playlists and every other window
# family, and reach them only through the services they are given (lists/viewcontext.h). So a
# list header or source includes, of the desktop's folders, only lists/ and common/; an include
# that names a core header ("playlists/playerhandoff.h" is src/core's) is fine.
# Usage: layering.sh [SOURCE_ROOT]. Prints each offending include and exits non-zero on any.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
status=0
allowed=(lists common)
for file in "$root"/src/gui/lists/*.h "$root"/src/gui/lists/*.cpp; do
    lineno=0
    while IFS= read -r line; do
        lineno=$((lineno + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        included=${BASH_REMATCH[1]}
        folder=${included%%/*}
        [[ $included == */* && -e "$root/src/gui/$included" ]] || continue
        [[ " ${allowed[*]} " == *" $folder "* ]] && continue
        echo "layering: ${file#"$root"/}:$lineno includes \"$included\" (the lists reach other windows only through their services)"
        status=1
    done <"$file"
done
if [ $status -eq 0 ]; then
    echo "layering: ok (the lists include no other window folder)"
fi
exit $status
