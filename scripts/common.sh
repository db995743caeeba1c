# Shared by ./test, ./run and the screenshot script: package installs, builds, Wine.
# shellcheck shell=bash

VL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VL_PACKAGES=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
             libssl-dev g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine
             xvfb x11-apps x11-utils imagemagick python3 file clang libfuzzer-14-dev
             cups printer-driver-cups-pdf poppler-utils
             mblaze)

# Per-user data of ./run: the demo network and the Wine prefix the program runs in.
VL_DATA="${XDG_DATA_HOME:-$HOME/.local/share}/velantrix"
VL_RUN_PREFIX="$VL_DATA/wine"

vl_sudo() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whatever of VL_PACKAGES is missing; does nothing when all are there.
vl_install_packages() {
    local missing=() p
    for p in "${VL_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages once (a minute or two): ${missing[*]}"
    vl_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq || return 1
    vl_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null || return 1
}

vl_jobs() { nproc 2>/dev/null || echo 2; }

# Builds one preset, configuring it first only when it has never been configured or
# the presets changed since: cmake --build configures again by itself when a
# CMakeLists or a globbed directory changed. Quiet unless it fails.
vl_build() {
    local preset=$1 log="$VL_ROOT/build/$1-build.log" cache="$VL_ROOT/build/$1/CMakeCache.txt"
    mkdir -p "$VL_ROOT/build"
    if ! { { [ "$cache" -nt "$VL_ROOT/CMakePresets.json" ] || cmake --preset "$preset"; } \
            && cmake --build --preset "$preset" -j "$(vl_jobs)"; } >"$log" 2>&1; then
        echo "Build of '$preset' failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}

# Makes WINEPREFIX a ready prefix: created once, virtual desktop 1024x768, and no
# first-run installers.
vl_wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    if [ ! -f "$WINEPREFIX/.vl-ready" ]; then
        mkdir -p "$WINEPREFIX"
        DISPLAY= wineboot -i >/dev/null 2>&1
        local reg="$WINEPREFIX/vl-desktop.reg"
        cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
        DISPLAY= wine regedit "$reg" >/dev/null 2>&1
        wineserver -w
        # Caption buttons draw with Marlett; without it they show as letters.
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
        touch "$WINEPREFIX/.vl-ready"
    fi
}

# For scripts that run native and Windows test processes against one another: N and
# W, the two bin directories; a Wine prefix; D, a scratch directory removed on exit.
vl_native_and_wine() {
    N=${VL_NATIVE_BIN:-$VL_ROOT/build/native/bin}
    W=${VL_WINDOWS_BIN:-$VL_ROOT/build/windows/bin}
    [ -n "${WINEPREFIX:-}" ] || vl_wine_prefix "$VL_ROOT/build/wineprefix"
    D=$(mktemp -d)
    trap 'rm -rf "$D"' EXIT
}

# Starts a private Xvfb; sets DISPLAY and VL_XVFB_PID.
vl_start_xvfb() {
    local n
    for n in $(seq 91 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        VL_XVFB_PID=$!
        local i
        for i in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            kill -0 "$VL_XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$VL_XVFB_PID" 2>/dev/null
    done
    echo "Could not start Xvfb" >&2
    return 1
}

vl_stop_xvfb() {
    [ -n "${VL_XVFB_PID:-}" ] && kill "$VL_XVFB_PID" 2>/dev/null && wait "$VL_XVFB_PID" 2>/dev/null
    VL_XVFB_PID=
}
