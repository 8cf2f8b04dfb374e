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
    qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra)
TEST_PACKAGES=(libqt6test6 libgtest-dev libgmock-dev libbenchmark-dev)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
