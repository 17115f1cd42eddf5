#!/usr/bin/env bash
# The install tree as a consumer meets it: `cmake --install` of a build into a scratch prefix,
# then the example hosts built from that prefix with find_package(tdconnect) and with
# pkg-config (after moving the prefix: both are relocatable); the native ones also run against
# the simulator. Also tdconnect as a subproject (add_subdirectory): configured, it brings the
# library only, without tests, tools or -Werror. And the host guide against properties.h, the
# programs as installed (man pages, completion, the library found beside them), and the Debian
# packages that cpack makes from build/native, unpacked into a scratch root and run from there.
#
#   package-check.sh [guide] [native] [programs] [deb] [win32] [subproject]   (default: all)
# Needs the builds of the presets (build/native, build/win32).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; fails=$((fails + 1)); }
has() { if [ -e "$2" ]; then ok "$1"; else bad "$1 ($2 missing)"; fi; }

# Installs build/<build> into $work/<name>/prefix and checks that the tree holds the files
# named, each given as what it is and its path in the tree:
#   install_tree NAME BUILD [WHAT PATH]...
install_tree() {
    local name=$1 build=$2 prefix=$work/$1/prefix
    shift 2
    cmake --install "build/$build" --prefix "$prefix" >"$work/$name-install.log"
    while [ $# -ge 2 ]; do
        has "$1" "$prefix/$2"
        shift 2
    done
}

check_native() {
    local prefix=$work/native/prefix
    install_tree native native \
        "libtdconnect.so.1.0.0 installed" lib/libtdconnect.so.1.0.0 \
        "C header" include/tdconnect/tdconnect_c.h \
        "C++ header" include/tdconnect/tdconnect.h \
        "CMake package" lib/cmake/tdconnect/tdconnectConfig.cmake \
        "pkg-config file" lib/pkgconfig/tdconnect.pc \
        "host guide" share/doc/tdconnect/host-guide.md
    if [ "$(readlink "$prefix/lib/libtdconnect.so.1")" = libtdconnect.so.1.0.0 ] &&
        [ "$(readlink "$prefix/lib/libtdconnect.so")" = libtdconnect.so.1 ]; then
        ok "links libtdconnect.so -> .so.1 -> .so.1.0.0"
    else
        bad "the library's links are not libtdconnect.so -> .so.1 -> .so.1.0.0"
    fi
    if readelf -d "$prefix/lib/libtdconnect.so.1.0.0" | grep -q 'SONAME.*\[libtdconnect\.so\.1\]'; then
        ok "SONAME libtdconnect.so.1"
    else
        bad "SONAME is not libtdconnect.so.1"
    fi

    # find_package, in the prefix where it was installed.
    build_examples "examples built with find_package(tdconnect)" native "$prefix"
    run_example "find_package C++ example" "$work/native/find-package/tdc_example_cpp"

    # pkg-config, after the prefix moved.
    mv "$prefix" "$work/native/moved"
    local pc_dir=$work/native/moved/lib/pkgconfig flags
    if flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs tdconnect) &&
        cc -std=c99 -Wall -Wextra -Werror examples/host_c.c $flags \
            -Wl,-rpath,"$work/native/moved/lib" -o "$work/native/pc_c" &&
        c++ -std=c++17 -Wall -Wextra -Werror examples/host_cpp.cpp $flags \
            -Wl,-rpath,"$work/native/moved/lib" -o "$work/native/pc_cpp"; then
        ok "examples built with pkg-config from the moved prefix ($flags)"
    else
        bad "examples with pkg-config"
    fi
    run_example "pkg-config C example" "$work/native/pc_c"
}

# The programs of an install tree: both there with their pages and the completion; tdconnect
# loads the library of its own tree by its SONAME (also after the tree moved) and runs the demo.
check_programs() {
    install_tree programs native \
        "tdconnect installed" bin/tdconnect \
        "modemsim installed" bin/modemsim \
        "tdconnect(1)" share/man/man1/tdconnect.1.gz \
        "modemsim(1)" share/man/man1/modemsim.1.gz \
        "bash completion" share/bash-completion/completions/tdconnect
    mv "$work/programs/prefix" "$work/programs/moved"
    check_tree "install tree (moved)" "$work/programs/moved"
}

# What an installed tree must do: --version names the library of the tree, the demo runs from
# it, the pages render without a warning, the completion offers the commands and options.
check_tree() {
    local what=$1 tree=$2 version
    version=$(env -u TDCONNECT_LIBRARY "$tree/bin/tdconnect" --version 2>&1) || true
    if grep -q "^component: $tree/lib/libtdconnect.so.1" <<<"$version"; then
        ok "$what: tdconnect loads the library of its tree"
    else
        bad "$what: tdconnect --version says: $version"
    fi
    if env -u TDCONNECT_LIBRARY "$tree/bin/tdconnect" demo --time-scale 20 >"$work/tree-demo.log" 2>&1; then
        ok "$what: the demo ran from the tree"
    else
        bad "$what: the demo failed:"; tail -20 "$work/tree-demo.log"
    fi
    local page warnings
    for page in tdconnect modemsim; do
        warnings=$(MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -l "$tree/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        if [ -z "$warnings" ] &&
            MANWIDTH=100 man -l "$tree/share/man/man1/$page.1.gz" 2>/dev/null | grep -q 'EXIT STATUS'; then
            ok "$what: $page(1) renders"
        else
            bad "$what: $page(1): $warnings"
        fi
    done
    # Every long option modemsim's usage names is on its page.
    local option missing=""
    for option in $("$tree/bin/modemsim" --help 2>&1 | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
        zcat "$tree/share/man/man1/modemsim.1.gz" | sed 's/\\-/-/g' | grep -qF -- "$option" ||
            missing+=" $option"
    done
    if [ -z "$missing" ]; then ok "$what: modemsim(1) lists every option"; else bad "$what: modemsim(1) lacks$missing"; fi
    local offered
    offered=$(bash -c 'source "$1"; COMP_WORDS=(tdconnect sms ""); COMP_CWORD=2; _tdconnect;
        printf "%s " "${COMPREPLY[@]}"; COMP_WORDS=(tdconnect status --p); COMP_CWORD=2;
        _tdconnect; printf "%s " "${COMPREPLY[@]}"' _ "$tree/share/bash-completion/completions/tdconnect")
    if grep -qw send <<<"$offered" && grep -qw read <<<"$offered" &&
        grep -q -- '--port' <<<"$offered" && grep -q -- '--pin' <<<"$offered"; then
        ok "$what: the completion offers sub-commands and options"
    else
        bad "$what: the completion offered: $offered"
    fi
}

# The Debian packages: made by cpack from build/native, both unpacked into a scratch root; the
# programs run from there, the examples build against its CMake package, lintian finds no error.
check_deb() {
    local out=$work/deb unpacked=$work/deb/root
    mkdir -p "$out" "$unpacked"
    if ! (cd build/native && cpack -G DEB -B "$out" >"$work/cpack.log" 2>&1); then
        bad "cpack -G DEB:"; tail -20 "$work/cpack.log"; return
    fi
    local runtime dev
    runtime=$(ls "$out"/tdconnect_*.deb 2>/dev/null | head -1)
    dev=$(ls "$out"/tdconnect-dev_*.deb 2>/dev/null | head -1)
    [ -n "$runtime" ] && [ -n "$dev" ] || { bad "cpack made no tdconnect and tdconnect-dev .deb"; return; }
    ok "cpack made $(basename "$runtime") and $(basename "$dev")"
    if dpkg-deb -f "$runtime" Depends | grep -q 'libstdc++6' &&
        dpkg-deb -f "$dev" Depends | grep -q 'tdconnect (='; then
        ok "dependencies named ($(dpkg-deb -f "$runtime" Depends))"
    else
        bad "dependencies: $(dpkg-deb -f "$runtime" Depends) / $(dpkg-deb -f "$dev" Depends)"
    fi
    dpkg-deb -x "$runtime" "$unpacked"
    dpkg-deb -x "$dev" "$unpacked"
    check_tree "unpacked packages" "$unpacked/usr"
    build_examples "examples built against tdconnect-dev's CMake package" deb "$unpacked/usr"
    if command -v lintian >/dev/null; then
        local report
        report=$(lintian --no-tag-display-limit "$runtime" "$dev" 2>&1 | grep -v 'running with root')
        if grep -q '^E:' <<<"$report"; then
            bad "lintian reports errors:"; grep '^E:' <<<"$report"
        else
            ok "lintian: no error ($(grep -c '^W:' <<<"$report") warnings)"
        fi
    else
        bad "lintian is not installed (scripts/setup.sh test installs it)"
    fi
}

# The examples built with find_package(tdconnect) from a prefix, in $work/<name>/find-package:
#   build_examples WHAT NAME PREFIX [more cmake arguments]
build_examples() {
    local what=$1 name=$2 prefix=$3
    shift 3
    if cmake -S examples -B "$work/$name/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >"$work/$name-fp.log" 2>&1 &&
        cmake --build "$work/$name/find-package" >>"$work/$name-fp.log" 2>&1; then
        ok "$what"
    else
        bad "$what failed:"; tail -20 "$work/$name-fp.log"
    fi
}

# An example host reaches standby against the simulator.
run_example() {
    local what=$1 exe=$2
    [ -x "$exe" ] || { bad "$what: not built"; return; }
    if TDCONNECT_TIME_SCALE=20 bash tests/capi/run_c_host.sh build/native/tools/modemsim/modemsim \
        "$exe" 20 >"$work/run.log" 2>&1; then
        ok "$what reached standby against the simulator"
    else
        bad "$what did not reach standby:"; tail -20 "$work/run.log"
    fi
}

check_win32() {
    local prefix=$work/win32/prefix
    install_tree win32 win32 \
        "tdconnect.dll installed" bin/tdconnect.dll \
        "import library" lib/libtdconnect.dll.a \
        ".def" lib/tdconnect.def \
        "CMake package" lib/cmake/tdconnect/tdconnectConfig.cmake \
        "pkg-config file" lib/pkgconfig/tdconnect.pc
    build_examples "win32 examples built with find_package(tdconnect)" win32 "$prefix" \
        --toolchain "$root/cmake/mingw-i686.cmake"
    local flags
    if flags=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs tdconnect) &&
        # (-static would make the linker skip the .dll.a that -ltdconnect names.)
        i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror examples/host_c.c $flags -static-libgcc \
            -o "$work/win32/pc_c.exe"; then
        ok "win32 C example built with pkg-config"
    else
        bad "win32 C example with pkg-config"
    fi
    # The .def makes an import library of its own, as an MSVC host does with lib /def.
    if i686-w64-mingw32-dlltool --input-def "$prefix/lib/tdconnect.def" --dllname tdconnect.dll \
        --output-lib "$work/win32/fromdef.a" &&
        i686-w64-mingw32-gcc -std=c99 examples/host_c.c -I"$prefix/include" "$work/win32/fromdef.a" \
            -static -o "$work/win32/def_c.exe"; then
        ok "the .def gives a working import library for the C interface"
    else
        bad "an import library from the .def"
    fi
}

check_subproject() {
    mkdir -p "$work/sub"
    cat >"$work/sub/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C CXX)
add_subdirectory("$root" tdconnect)
add_executable(consumer_c "$root/examples/host_c.c")
target_link_libraries(consumer_c PRIVATE tdconnect::tdconnect)
EOT
    if cmake -S "$work/sub" -B "$work/sub/build" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
        >"$work/sub.log" 2>&1; then
        ok "configured as a subproject (no test framework needed)"
    else
        bad "as a subproject:"; tail -20 "$work/sub.log"; return
    fi
    local targets
    targets=$(ninja -C "$work/sub/build" -t targets all 2>/dev/null)
    if grep -Eq '(modemsim|unit_|component_|tdc_capi_host|tdc_example|host_test)' <<<"$targets"; then
        bad "a subproject builds tests, tools or examples"
    else
        ok "a subproject builds the library only"
    fi
    if grep -q -- '-Werror' "$work/sub/build/compile_commands.json"; then
        bad "-Werror reaches a parent project"
    else
        ok "no -Werror in a parent project's build"
    fi
}

# The host guide names every key and notification of properties.h.
check_guide() {
    local key name missing=""
    for key in $(sed -n 's/^#define TDC_KEY_[A-Z0-9_]* "\(.*\)"$/\1/p' include/tdconnect/properties.h); do
        grep -qF "\"$key\"" docs/host-guide.md || missing+=" $key"
    done
    for name in $(sed -n 's/^#define TDC_\(CN_[A-Z0-9_]*\) .*/\1/p' include/tdconnect/properties.h); do
        grep -qF "\`$name\`" docs/host-guide.md || missing+=" $name"
    done
    if [ -z "$missing" ]; then
        ok "docs/host-guide.md covers every key and notification of properties.h"
    else
        bad "docs/host-guide.md lacks$missing"
    fi
}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(guide native programs deb win32 subproject)
for part in "${parts[@]}"; do
    echo "== $part"
    "check_$part"
done
echo "package check: $fails failure(s)"
[ "$fails" -eq 0 ]
