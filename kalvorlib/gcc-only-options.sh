#!/bin/sh
# Compiler launcher of KalvorLib's objects under GCC: runs the compile command with the options
# given for its source file added at the end. CMake writes no launcher into the compile
# database, so these options of GCC's own stay out of it, and the clang tools that read it
# (clang-tidy, clangd), which stop at an option they do not know, read every file.
# Usage: gcc-only-options.sh NAME=OPTION[,OPTION...]... -- COMPILE COMMAND...
# (NAME: the source file's name without its folder.)
set -eu
rules=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    rules="$rules $1"
    shift
done
if [ $# -eq 0 ]; then
    echo "gcc-only-options.sh: no -- before the compile command" >&2
    exit 2
fi
shift

# The source file: the argument after -c.
source=
previous=
for argument in "$@"; do
    [ "$previous" = "-c" ] && source=$argument
    previous=$argument
done
name=${source##*/}

extra=
for rule in $rules; do
    if [ "${rule%%=*}" = "$name" ]; then
        extra=$(printf '%s' "${rule#*=}" | tr ',' ' ')
    fi
done
# shellcheck disable=SC2086 # the options are words of their own
exec "$@" $extra
