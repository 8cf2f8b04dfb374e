#!/usr/bin/env bash
# Builds the fuzz targets (clang++ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each over its starting corpus and a fixed
# number of generated inputs from a fixed random state: the same inputs on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

configure_fuzz_tree() {
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DKALVOR_BUILD_FUZZ=ON -DKALVOR_BUILD_PROGRAM=OFF \
        -DKALVOR_BUILD_TESTS=OFF -DKALVOR_BUILD_BENCHMARKS=OFF -DKALVOR_BUILD_PYTHON=OFF "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    configure_fuzz_tree
    cmake --build build-fuzz -j "$(nproc)"
    ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)"
fi
