#!/usr/bin/env bash
# Checks that the PNG icons committed in data/icons/ (taken by a build without rsvg-convert)
# are data/kalvor.svg as rsvg-convert draws it now, pixel for pixel (ImageMagick's compare).
# Usage: scripts/check-icons.sh [rsvg-convert]
set -euo pipefail
cd "$(dirname "$0")/.."
rsvg=${1:-rsvg-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for committed in data/icons/kalvor-*.png; do
    size=${committed##*-}
    size=${size%.png}
    "$rsvg" -w "$size" -h "$size" -o "$work/$size.png" data/kalvor.svg
    differing=$(compare -metric AE "$committed" "$work/$size.png" null: 2>&1) || true
    echo "kalvor-$size.png: $differing differing pixels"
    [ "$differing" = 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "FAIL: remake data/icons/ from data/kalvor.svg with rsvg-convert" >&2
exit "$status"
