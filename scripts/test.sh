#!/usr/bin/env bash
# Builds Kalvor and runs the whole test suite, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
install_missing_packages "${ICON_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"
install_missing_packages "${A11Y_PACKAGES[@]}"
install_missing_packages "${SCREENSHOT_PACKAGES[@]}"
install_missing_packages "${PYTHON_PACKAGES[@]}"
install_missing_packages "${SCREEN_READER_PACKAGES[@]}"
install_missing_packages "${FILE_TEST_PACKAGES[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The Python package is built for Debian's interpreter, whatever python3 comes first on PATH.
# (CMakePresets.json: the preset "default".)
cmake --preset default
cmake --build --preset default -j "$jobs"
# The pytest suite runs inside ctest; a tree without it must not pass for a whole run.
ctest --test-dir build -N -R '^python_' | grep -q 'Total Tests: [1-9]' ||
    { echo "the Python tests are missing from the build tree" >&2; exit 1; }
ctest --test-dir build --output-on-failure -j "$jobs"

# The Python package stays out of this tree: the interpreter is not instrumented, so it cannot
# load an instrumented extension.
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The installed tree, then the Debian packages, as a user and another project get them.
bash scripts/test-install.sh build
bash scripts/test-package.sh

# The fuzz targets, each for a fixed number of inputs from a fixed random state.
bash scripts/test-fuzz.sh
