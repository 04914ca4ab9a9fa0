#!/usr/bin/env bash
# Installs the Debian packages Kolvane needs, only those missing. Usage: deps.sh build|test
set -euo pipefail
# The mini player plays through Qt Multimedia's GStreamer backend (Qt 6.4's default on Linux):
# its base and good plugin sets decode Ogg Vorbis, MP3 and WAV and play through PulseAudio.
build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgl-dev
            libsqlite3-dev libblkid-dev zlib1g-dev libxxhash-dev
            gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
           lame vorbis-tools flac opus-tools sox ffmpeg python3-mutagen sqlite3 xvfb xauth
           clang-format clang-tidy python3 desktop-file-utils appstream dpkg-dev
           pulseaudio pulseaudio-utils poppler-utils
           exfatprogs dosfstools exfat-fuse fusefat fuse3)
want=("${build_pkgs[@]}")
[ "${1:-build}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
