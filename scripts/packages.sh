# Installs the Debian packages named as arguments that are not installed yet
# (with sudo when not root). Sourced by the run and test commands.
install_missing_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

BUILD_PACKAGES=(cmake make g++ pkg-config binutils qt6-base-dev qt6-base-dev-tools
    qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra qt6-svg-dev
    qt6-translations-l10n python3-markdown)
TEST_PACKAGES=(libqt6test6 libgtest-dev libgmock-dev libbenchmark-dev)
# The files that the program saves, read back by other programs: pictures by poppler's
# pdftoppm and pdftotext, data by Python's csv and numpy; bindfs, a FUSE file system without
# anonymous temporaries (O_TMPFILE), for the saves there.
FILE_TEST_PACKAGES=(poppler-utils python3 python3-numpy bindfs)
# The icon's PNG sizes are drawn from its SVG at build time.
ICON_PACKAGES=(librsvg2-bin)
# The Debian packages and the checks of the installed files.
PACKAGING_PACKAGES=(debhelper dpkg-dev lintian desktop-file-utils appstream imagemagick
    shared-mime-info)
# The screenshots of the README, made from the program on a private X server; python3-xlib
# for the wait until a window has painted.
SCREENSHOT_PACKAGES=(xvfb openbox xdotool x11-utils imagemagick locales fonts-dejavu-core
    fonts-dejavu-extra python3-xlib)
# The independent tools of the validation (scripts/validate.sh only): the peers, with
# OpenBLAS as Octave's BLAS, and mpmath for the exact reference.
VALIDATION_PACKAGES=(octave octave-control libopenblas0-pthread python3-numpy python3-scipy
    python3-matplotlib python3-mpmath)
# The accessibility test: Xvfb with a window manager and xdotool for keys, a private D-Bus
# session, the AT-SPI bus and a client; x11-utils for the wait for the window manager.
A11Y_PACKAGES=(xvfb openbox xdotool dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0
    python3-gi x11-utils)
# The Python package: its build, its tests (pytest, the sweep's Dask, mypy's stubtest for the
# type stubs) and its example's plot.
PYTHON_BUILD_PACKAGES=(pybind11-dev python3-dev dh-python)
PYTHON_PACKAGES=("${PYTHON_BUILD_PACKAGES[@]}" python3-numpy python3-pytest python3-dask
    python3-distributed python3-mypy)
# The screen reader's test: Orca with speech-dispatcher, keys pressed by xdotool, a window
# manager, and the Russian locale built from its source when the system has none; the browser
# that shows Orca the HTML guide (F1), and xdg-mime, which names it.
SCREEN_READER_PACKAGES=(orca speech-dispatcher xdotool openbox locales epiphany-browser xdg-utils
    x11-utils)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The start-up benchmark: a private X server and the watcher of its windows.
STARTUP_PACKAGES=(xvfb libx11-dev locales valgrind)
