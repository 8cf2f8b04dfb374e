#!/usr/bin/env bash
# Builds the C program kalvorlib/tests/consumer against an installed KalvorLib, once through
# pkg-config and once through find_package(KalvorLib 1 CONFIG), and runs both; checks that
# the version file refuses a caller that wants version 2.
# Usage: scripts/check-consumer.sh <prefix> <library directory> <scratch directory>
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$1 libdir=$2 work=$3

echo "== the C consumer through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
echo "pkg-config --modversion kalvorlib: $(pkg-config --modversion kalvorlib)"
echo "pkg-config --cflags --libs kalvorlib: $(pkg-config --cflags --libs kalvorlib)"
# shellcheck disable=SC2046 # the flags are words
cc -std=c11 -Wall -Wextra -Werror -o "$work/consumer-pc" kalvorlib/tests/consumer/consumer.c \
    $(pkg-config --cflags --libs kalvorlib) -lm
LD_LIBRARY_PATH=$libdir "$work/consumer-pc"

echo "== the C consumer through find_package(KalvorLib 1 CONFIG)"
cmake -S kalvorlib/tests/consumer -B "$work/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/consumer-cmake" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/consumer-cmake/consumer"

# The version file: a caller that asks for version 2 is refused. (A language is enabled so
# that CMake also looks in the multiarch directory.)
mkdir "$work/wants-2"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(WantsTwo C)' \
    'find_package(KalvorLib 2 CONFIG REQUIRED)' >"$work/wants-2/CMakeLists.txt"
if cmake -S "$work/wants-2" -B "$work/wants-2/build" -DCMAKE_PREFIX_PATH="$prefix" \
    >"$work/wants-2.log" 2>&1; then
    echo "find_package(KalvorLib 2) accepted version 1" >&2
    exit 1
fi
grep -q 'version: 1.1.0' "$work/wants-2.log"
echo "find_package(KalvorLib 2 CONFIG) refuses 1.1.0"
