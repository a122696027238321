#!/usr/bin/env bash
# Renders the program icon (icons/org.wirlex.Wirlex.svg) into the PNG sizes that are
# installed beside it in the hicolor theme. Run after editing the SVG; the PNGs are
# kept in the repository so that building needs no SVG renderer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$here/icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$here/icons/org.wirlex.Wirlex.svg" \
    -o "$here/icons/${size}x${size}/org.wirlex.Wirlex.png"
done
