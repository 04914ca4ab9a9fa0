#!/usr/bin/env bash
# Renders the program's built-in icons (src/gui/resources/icons/*.png) from their SVG drawings:
# the program icon from data/org.kolvane.Kolvane.svg, the window-arrangement icons from the SVGs
# beside the PNGs. Needs ImageMagick's convert. Run after changing a drawing; the PNGs are kept
# in the tree because the Qt build has no SVG reader.
set -euo pipefail
root=$(git rev-parse --show-toplevel)
icons=$root/src/gui/resources/icons
render() { convert -background none -density 384 "$1" -resize "$2x$2" -depth 8 "PNG32:$3"; }
for size in 16 24 32 48 64 128; do
  render "$root/data/org.kolvane.Kolvane.svg" "$size" "$icons/kolvane-$size.png"
done
for name in cascade tile-horizontally tile-vertically; do
  for size in 16 24 32 48; do
    render "$icons/$name.svg" "$size" "$icons/$name-$size.png"
  done
done
