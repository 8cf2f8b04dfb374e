#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user and another project
# get from it: the installed files, a C program built against the library through
# pkg-config and through the CMake package, the desktop entry and the AppStream metainfo,
# and the installed program's command line.
# Usage: scripts/test-install.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

echo "== cmake --install $build --prefix <prefix>"
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . \( -type f -o -type l \) | sort)
libdir=$(dirname "$(find "$prefix" -name kalvorlib.pc)")
libdir=${libdir%/pkgconfig}

echo "== readelf -d of the library and of the program"
readelf -d "$libdir/libkalvorlib.so.1" | grep -E 'NEEDED|SONAME|RPATH|RUNPATH'
readelf -d "$prefix/bin/kalvor" | grep -E 'NEEDED|SONAME|RPATH|RUNPATH|FLAGS'
[ "$(readlink "$libdir/libkalvorlib.so")" = libkalvorlib.so.1 ]
[ "$(readlink "$libdir/libkalvorlib.so.1")" = libkalvorlib.so.1.1.0 ]
if ldd -u -r "$prefix/bin/kalvor" | grep -q Unused; then
    ldd -u -r "$prefix/bin/kalvor"
    exit 1
fi

bash scripts/check-consumer.sh "$prefix" "$libdir" "$work"

echo "== desktop-file-validate, appstreamcli validate --no-net --pedantic"
desktop="$prefix/share/applications/org.kalvor.kalvor.desktop"
metainfo="$prefix/share/metainfo/org.kalvor.kalvor.metainfo.xml"
out=$(desktop-file-validate "$desktop" 2>&1) || { echo "$out"; exit 1; }
[ -z "$out" ] || { echo "$out"; exit 1; }
echo "desktop-file-validate: no message"
appstreamcli validate --no-net --pedantic "$metainfo"
for size in 16 24 32 48 64 128 256; do
    identify -format "%w %h\n" "$prefix/share/icons/hicolor/${size}x$size/apps/kalvor.png" |
        grep -qx "$size $size"
done

echo "== the MIME type of design files, read by shared-mime-info"
mime=$work/mime
mkdir -p "$mime/packages"
cp "$prefix/share/mime/packages/org.kalvor.kalvor.xml" "$mime/packages/"
update-mime-database "$mime"
grep -qx '50:application/x-kalvor-design:\*.kalvor' "$mime/globs2"
grep -q '^MimeType=application/x-kalvor-design;$' "$desktop"
echo "shared-mime-info: *.kalvor is application/x-kalvor-design"

echo "== the installed program's command line"
installed=$prefix/bin/kalvor
expect() { # expect <exit code> <stdout file> <stderr file> -- <arguments...>
    local code=$1 rc=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$installed" "$@" \
        >"$work/out" 2>"$work/err" || rc=$?
    echo "\$ kalvor $* -> exit $rc"
    cat "$work/out" "$work/err"
    [ "$rc" -eq "$code" ] || { echo "expected exit $code" >&2; exit 1; }
}
expect 0 --version
grep -qx "kalvor 1.1.0" "$work/out"
expect 0 --help
grep -q "^Usage: kalvor" "$work/out"
expect 1
[ "$(cat "$work/err")" = "kalvor: no graphical display (DISPLAY or WAYLAND_DISPLAY is not set)" ]
rc=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:64999 XDG_SESSION_TYPE=x11 "$installed" \
    >"$work/out" 2>"$work/err" || rc=$?
echo "\$ DISPLAY=:64999 kalvor -> exit $rc"
cat "$work/err"
[ "$rc" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && [ ! -s "$work/out" ]
expect 2 --bogus
[ "$(wc -l <"$work/err")" -eq 1 ] && [ ! -s "$work/out" ]
echo "installed tree: all checks passed"
