#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh), checks them with lintian, unpacks them into
# a temporary root and uses them there: the library in the multiarch directory, the program
# without an RPATH, the development files with the C consumer, the unpacked kalvor --version.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/package.sh

echo "== lintian"
# Errors and warnings fail; every tag down to the pedantic ones is shown.
tags=$(lintian --fail-on error,warning --display-info --pedantic dist/kalvor_*.changes 2>&1) || {
    echo "$tags"
    exit 1
}
tags=$(grep -v '^running with root privileges' <<<"$tags" || true)
echo "lintian --pedantic --display-info dist/kalvor_*.changes: ${tags:-no tags}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
for package in kalvor libkalvorlib1 libkalvorlib-dev python3-kalvor; do
    echo "== dpkg-deb -c $package"
    deb=$(ls dist/"${package}"_*.deb)
    dpkg-deb -c "$deb" | awk '{ print $6, $7, $8 }'
    dpkg-deb -x "$deb" "$root"
done

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$root/usr/lib/$multiarch
[ -f "$libdir/libkalvorlib.so.1.1.0" ]
[ "$(readlink "$libdir/libkalvorlib.so.1")" = libkalvorlib.so.1.1.0 ]
[ "$(readlink "$libdir/libkalvorlib.so")" = libkalvorlib.so.1 ]
echo "== readelf -d of the packaged library and program"
readelf -d "$libdir/libkalvorlib.so.1.1.0" | grep -E 'NEEDED|SONAME|RPATH|RUNPATH'
readelf -d "$root/usr/bin/kalvor" | grep -E 'NEEDED|RPATH|RUNPATH|FLAGS'
if readelf -d "$root/usr/bin/kalvor" "$libdir/libkalvorlib.so.1.1.0" | grep -qE 'RPATH|RUNPATH'; then
    echo "the packaged program or library carries an RPATH" >&2
    exit 1
fi

echo "== the packaged desktop entry and metainfo, checked together"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate-tree --no-net --pedantic "$root"

echo "== the packaged user's guide"
for file in guide.ru.md guide.md screenshots/main.png screenshots/calcopt.png \
    screenshots/dcurve.png screenshots/model.png screenshots/summary.png; do
    [ -s "$root/usr/share/kalvor/guide/$file" ]
done
echo "guide: /usr/share/kalvor/guide"

echo "== the unpacked kalvor --version"
# Installed, the library is in the loader's multiarch directory; unpacked, it is named here.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY LD_LIBRARY_PATH="$libdir" "$root/usr/bin/kalvor" --version)
echo "$version"
[ "$version" = "kalvor $(dpkg-parsechangelog -S Version)" ]

echo "== the unpacked Python package, imported by Debian's interpreter"
deb=$(ls dist/python3-kalvor_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "python3-kalvor Depends: $depends"
for needed in libkalvorlib1 python3-numpy 'python3 (>= 3'; do
    grep -qF "$needed" <<<"$depends" || { echo "python3-kalvor does not depend on $needed" >&2; exit 1; }
done
if readelf -d "$root"/usr/lib/python3/dist-packages/kalvor/_kalvor*.so | grep -qE 'RPATH|RUNPATH'; then
    echo "the packaged Python module carries an RPATH" >&2
    exit 1
fi
python_version=$(cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    LD_LIBRARY_PATH="$libdir" /usr/bin/python3 -c 'import kalvor; print(kalvor.__version__)')
echo "import kalvor: $python_version"
[ "$python_version" = "$(dpkg-parsechangelog -S Version)" ]

echo "== the unpacked development files"
PKG_CONFIG_SYSROOT_DIR=$root bash scripts/check-consumer.sh "$root/usr" "$libdir" "$work"
echo "packages: all checks passed"
