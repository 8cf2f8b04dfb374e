#!/usr/bin/env bash
# Builds Kalvor and starts it on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Kalvor needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    exit 1
fi
source scripts/packages.sh
# The condensed face of DejaVu fits the designed layout best.
install_missing_packages "${BUILD_PACKAGES[@]}" fonts-dejavu-extra
install_missing_packages "${ICON_PACKAGES[@]}"

echo "Building Kalvor in build-run ..."
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DKALVOR_BUILD_TESTS=OFF \
    -DKALVOR_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-run -j "$(nproc)" >/dev/null
exec build-run/kalvor/kalvor
