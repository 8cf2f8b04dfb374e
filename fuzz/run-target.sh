#!/usr/bin/env bash
# run-target.sh TARGET SCRATCH CORPUS [libFuzzer options...]: one deterministic run of a
# fuzz target over its starting corpus. libFuzzer adds the inputs it finds to the first corpus
# folder, so that is an emptied scratch folder and the committed corpus stays as it is;
# an input that breaks a property is saved in SCRATCH.found/.
set -euo pipefail
target=$1 scratch=$2 corpus=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
mkdir -p "$scratch.found"
exec "$target" "$@" -artifact_prefix="$scratch.found/" "$scratch" "$corpus"
