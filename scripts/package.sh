#!/usr/bin/env bash
# Builds the Debian package of Kolvane and checks what it installs. Usage: package.sh [BUILD_DIR]
# With a configured build folder (build/test, build/cc) its programs are packaged; without one a
# build folder build/package is made without tests and benchmarks.
#  1. cmake --install into a staging prefix: every file lands below the prefix, at the places a
#     desktop expects (programs, menu entry, icon, AppStream description, manual page, completion);
#     the menu entry passes desktop-file-validate and the description appstreamcli validate;
#  2. cpack -G DEB: the package holds usr/bin/kolvane-cli and the rest, installing to /usr.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/package}
case $build in /*) ;; *) build=$root/$build ;; esac
app=org.kolvane.Kolvane

if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVANE_BUILD_TESTS=OFF \
        -DKOLVANE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target kolvane kolvane-cli -j "$(nproc)"

fail=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}" >/dev/null 2>&1; then echo "ok    $1"; else echo "FAIL  $1"; fail=1; fi
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=$stage/prefix
cmake --install "$build" --prefix "$prefix" >"$stage/install.log"
expected=(bin/kolvane bin/kolvane-cli
          share/applications/$app.desktop
          share/icons/hicolor/scalable/apps/$app.svg
          share/metainfo/$app.metainfo.xml
          share/man/man1/kolvane-cli.1
          share/bash-completion/completions/kolvane-cli
          share/kolvane/help/index.html
          share/kolvane/help/style.css)
for f in "${expected[@]}"; do
  check "installs $f" test -s "$prefix/$f"
done
# Nothing is installed outside the prefix.
outside=$(grep -o '/[^ ]*$' "$stage/install.log" | grep -v "^$prefix/" || true)
check "installs nothing outside the prefix" test -z "$outside"
check "kolvane-cli runs from the prefix" "$prefix/bin/kolvane-cli" --version
check "desktop-file-validate $app.desktop" desktop-file-validate "$prefix/share/applications/$app.desktop"
check "appstreamcli validate $app.metainfo.xml" \
  appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml"
check "the manual page formats" sh -c "man -l '$prefix/share/man/man1/kolvane-cli.1' >/dev/null"
check "the completion is valid bash" bash -n "$prefix/share/bash-completion/completions/kolvane-cli"

(cd "$build" && cpack -G DEB >"$stage/cpack.log" 2>&1) || { cat "$stage/cpack.log"; exit 1; }
deb=$(ls -t "$build"/kolvane_*.deb | head -1)
contents=$(dpkg-deb -c "$deb")
for f in "${expected[@]}"; do
  check "the package holds usr/$f" grep -q " \./usr/$f\$" <<<"$contents"
done
check "the package depends on the Qt libraries" sh -c "dpkg-deb -f '$deb' Depends | grep -q libqt6"
# The duplicate finder hashes file contents with xxHash (found by dpkg-shlibdeps).
check "the package depends on libxxhash" sh -c "dpkg-deb -f '$deb' Depends | grep -q libxxhash"
# The spreadsheet export compresses its sheet with zlib.
check "the package depends on zlib" sh -c "dpkg-deb -f '$deb' Depends | grep -q zlib1g"
echo "package: $deb"
exit $fail
