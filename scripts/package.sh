#!/usr/bin/env bash
# Builds the Debian packages kalvor, libkalvorlib1, libkalvorlib-dev and python3-kalvor into dist/, with
# debhelper, from a copy of the checkout (the checkout itself stays clean).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${ICON_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" \
    "${PYTHON_BUILD_PACKAGES[@]}"

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir=$work/kalvor-$version
mkdir "$source_dir"
# The project's files as they stand, without build trees or anything else ignored.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf - | tar -xf - -C "$source_dir"
else
    tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$source_dir"
fi

(cd "$source_dir" &&
    DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) || {
    tail -n 60 "$work/build.log" >&2
    exit 1
}
mkdir -p dist
rm -f dist/*.deb dist/*.changes dist/*.buildinfo
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo dist/
ls -1 dist/
