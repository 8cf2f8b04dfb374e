#!/usr/bin/env bash
# Checks that the pictures of the user's guide are current: makes them again from the given
# program with scripts/screenshots.sh and compares each picture that a guide shows with the
# committed one, pixel for pixel (ImageMagick's compare -metric AE: the number of differing
# pixels, 0).
# Usage: scripts/check-screenshots.sh <kalvor program>
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/screenshots.sh --program "$program" --out "$work" >"$work/log" 2>&1 || {
    cat "$work/log"
    exit 1
}
status=0
# The accessibility pictures (scale 2, dark, high contrast) come from
# scripts/accessibility-shots.sh, which holds them to their own checks (each window inside the
# screen, the contrast figures) rather than pixel for pixel: the help window's scroll position
# and the task window's chart are not the same from run to run.
pictures=$(grep -ho '](screenshots/[^)]*\.png)' docs/guide.ru.md docs/guide.md | sort -u |
    sed 's|^](screenshots/||; s|)$||' | grep -Ev -- '-(scale2|dark|high-contrast)\.png$')
[ -n "$pictures" ] || { echo "FAIL: the guides show no pictures" >&2; exit 1; }
for name in $pictures; do
    committed=docs/screenshots/$name
    differing=$(compare -metric AE "$committed" "$work/$name" null: 2>&1) || true
    echo "$name: $differing differing pixels"
    [ "$differing" = 0 ] || status=1
done
[ "$status" -eq 0 ] || echo "FAIL: run scripts/screenshots.sh and commit docs/screenshots/" >&2
exit "$status"
