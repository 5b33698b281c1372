# Shared by the project's scripts: the repository root and package installation.

FENK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export FENK_ROOT

# Installs the Debian packages that are not installed yet. Quick when nothing is
# missing: it asks dpkg first and only then touches apt.
fenk_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}. Run this command as root to install them." >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y -q --no-install-recommends "${missing[@]}" >/tmp/fenk-apt.log 2>&1; then
        apt-get update -q >>/tmp/fenk-apt.log 2>&1
        apt-get install -y -q --no-install-recommends "${missing[@]}" >>/tmp/fenk-apt.log 2>&1 || {
            tail -n 30 /tmp/fenk-apt.log >&2
            return 1
        }
    fi
}

# What the native side needs to build and test.
FENK_NATIVE_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    nlohmann-json3-dev libfmt-dev libssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    e2fsprogs
    # Fault injection into the file layer's system calls.
    fiu-utils libfiu-dev
    # A real NTFS volume for the Verified Delivery tests: an image formatted with
    # mkntfs and mounted with ntfs-3g.
    ntfs-3g
    # XFS and Btrfs images on loop devices for the copy tests on real file systems.
    xfsprogs btrfs-progs
    # Privacy Guard: expat checks the XMP reader; exiftool and djpeg make and judge
    # the test photos; clang 16 with its runtime builds the libFuzzer targets.
    libexpat1-dev libimage-exiftool-perl libjpeg-turbo-progs clang-16 libclang-rt-16-dev
    # The antivirus check's tests start their own ClamAV daemon; the benchmark
    # compares the check with clamdscan.
    clamav-daemon clamdscan
    # The desktop host, and the build and check of its page-side bridge script.
    libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev esbuild node-typescript
    # The global hotkey on X11: key grab, the copy keystroke and clipboard changes.
    libxcb1-dev libxcb-xtest0-dev libxcb-xfixes0-dev
    # The check that the core compiles for Windows (tests/windows/core_compiles.sh).
    g++-mingw-w64-x86-64-posix
    # The desktop tests that cut real windows run on a private virtual display.
    xvfb dbus
)

# What the end-to-end tests of the real program need: a virtual display, a session
# bus, WebKit's WebDriver and a way to move windows as a user would.
FENK_E2E_PACKAGES=(
    webkit2gtk-driver xvfb xauth xdotool dbus dbus-x11 at-spi2-core
    # The hotkey's test: a second X client that owns the clipboard, and xprop and
    # xwininfo to make its window the active one.
    xclip x11-utils
    # "Check copied files" asks a ClamAV daemon of the test's own; the retry's test makes
    # a folder immutable with chattr.
    clamav-daemon e2fsprogs
    # A window manager, for the main window's maximize and restore.
    metacity
)
