#!/usr/bin/env bash
# Links a host built with stdcall as its default convention (MSVC's /Gz; clang-cl stands in for
# MSVC) against the win32 build's tdconnect.dll: through an import library made from
# tdconnect.def as an MSVC host makes its own, and through the mingw import library. Exit 77
# (skipped) when clang-cl, lld-link or llvm-dlltool is missing.
#   stdcall_link.sh WIN32_BUILD_DIR INCLUDE_DIR HOST_SOURCE
set -euo pipefail
win32=$1
include=$2
source=$3

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
    done
    return 1
}
skip() {
    echo "no $1: skipped" >&2
    exit 77
}
clang_cl=$(find_tool clang-cl clang-cl-14 clang-cl-15 clang-cl-16) || skip clang-cl
lld_link=$(find_tool lld-link lld-link-14 lld-link-15 lld-link-16) || skip lld-link
dlltool=$(find_tool llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16) || skip llvm-dlltool
for file in "$win32/tdconnect.def" "$win32/libtdconnect.dll.a"; do
    [ -f "$file" ] || { echo "no $file: build the win32 preset first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No buffer-security checks: their helpers come with MSVC's runtime, which is not here. The
# mingw import library's objects carry no SafeSEH table, which an MSVC link of x86 wants.
# After "--": a path such as /work/... would be read as an option (/w).
"$clang_cl" --target=i686-pc-windows-msvc /nologo /Gz /GS- /W4 /WX /c /I"$include" \
    /Fo"$work/host.obj" -- "$source"
"$dlltool" -m i386 -D tdconnect.dll -d "$win32/tdconnect.def" -l "$work/tdconnect.lib"
status=0
for lib in "$work/tdconnect.lib" "$win32/libtdconnect.dll.a"; do
    if "$lld_link" /nologo /dll /noentry /nodefaultlib /machine:x86 /safeseh:no \
        "$work/host.obj" "$lib" /out:"$work/host.dll"; then
        echo "ok   a /Gz host links against $(basename "$lib")"
    else
        echo "FAIL a /Gz host does not link against $(basename "$lib")"
        status=1
    fi
done
exit $status
