#!/usr/bin/env bash
# Builds Kalvor and runs the whole test suite, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
install_missing_packages "${ICON_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"
install_missing_packages "${A11Y_PACKAGES[@]}"
install_missing_packages "${SCREEN_READER_PACKAGES[@]}"
install_missing_packages "${FILE_TEST_PACKAGES[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKALVOR_SANITIZE=ON \
    -DKALVOR_BUILD_BENCHMARKS=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The installed tree, then the Debian packages, as a user and another project get them.
bash scripts/test-install.sh build
bash scripts/test-package.sh

# The fuzz targets, each for a fixed number of inputs from a fixed random state.
bash scripts/test-fuzz.sh
