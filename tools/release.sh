#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a release from this checkout: every download the README names (the
# Debian package, the RPM, the static archives for x86-64, aarch64 and
# s390x, the Windows zip and the page) in OUTPUT, and SHA256SUMS for them,
# as `sha256sum -c` reads it. The same commit gives the same bytes whoever
# builds it and in whatever folder: every time in a download is the last
# commit's (or SOURCE_DATE_EPOCH), every archive entry is owned by 0/0, and
# the umask, the time zone and the locale are set here.
#
#   tools/release.sh OUTPUT     OUTPUT: a folder, made if it is missing
set -euo pipefail
[[ $# == 1 ]] || { echo "usage: tools/release.sh OUTPUT" >&2; exit 2; }
fail() { echo "release: $*" >&2; exit 1; }
mkdir -p "$1"
output=$(realpath "$1")
cd "$(dirname "$0")/.."
source=$PWD
jobs=$(nproc)

# Each tool, and the Debian package that brings it.
tools=(cmake:cmake g++:g++ git:git fakeroot:fakeroot dpkg-shlibdeps:dpkg-dev file:file rpmbuild:rpm gzip:gzip
       em++:emscripten x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
       aarch64-linux-gnu-g++:g++-aarch64-linux-gnu s390x-linux-gnu-g++:g++-s390x-linux-gnu)
missing=()
for tool in "${tools[@]}"; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
[[ -e /usr/share/nodejs/acorn/package.json || -e /usr/lib/nodejs/acorn/package.json ]] || missing+=(node-acorn)
((${#missing[@]} == 0)) || fail "a toolchain is missing; on Debian: sudo apt-get install ${missing[*]}"

# What may differ from one builder to the next, made the same.
umask 022
export TZ=UTC LC_ALL=C.UTF-8
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the release's time"
fi
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(drinkconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build NAME CMAKE-OPTION...: configures and builds in $work/NAME.
build() {
  local name=$1
  shift
  echo "-- $name"
  { cmake -S "$source" -B "$work/$name" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_TESTS=OFF -DDRINKCONV_WERROR=ON "$@" &&
    cmake --build "$work/$name" -j "$jobs"; } >"$work/$name.log" 2>&1 ||
    { tail -n 40 "$work/$name.log" >&2; fail "$name did not build"; }
}

# pack NAME GENERATOR: its package, every entry owned by 0/0 (cpack's
# archives take the owner of the files from the one who packs them).
pack() {
  (cd "$work/$1" && fakeroot cpack -G "$2") >>"$work/$1.log" 2>&1 ||
    { tail -n 40 "$work/$1.log" >&2; fail "cpack -G $2 failed for $1"; }
}

build page --toolchain /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake -DCMAKE_CXX_FLAGS=-msimd128
page=$work/page/drinkconv.html
build linux -DDRINKCONV_WEB_PAGE="$page"
pack linux DEB
pack linux RPM
for cpu in x86_64 aarch64 s390x; do
  toolchain=()
  [[ $cpu == x86_64 ]] || toolchain=(--toolchain "$source/cmake/linux-$cpu.cmake")
  build "static-$cpu" "${toolchain[@]}" -DDRINKCONV_STATIC=ON -DDRINKCONV_WEB_PAGE="$page"
  pack "static-$cpu" TGZ
done
build windows --toolchain "$source/cmake/windows-x86_64.cmake" -DDRINKCONV_WEB_PAGE="$page"
pack windows ZIP

downloads=("drinkconv_${version}_amd64.deb" "drinkconv-$version-1.x86_64.rpm"
           "drinkconv-$version-linux-x86_64.tar.gz" "drinkconv-$version-linux-aarch64.tar.gz"
           "drinkconv-$version-linux-s390x.tar.gz" "drinkconv-$version-win64.zip" drinkconv.html)
for download in "${downloads[@]}"; do
  made=$(find "$work" -maxdepth 2 -name "$download" -type f | head -n 1)
  [[ -n $made ]] || fail "$download was not made"
  cp "$made" "$output/$download"
done
(cd "$output" && sha256sum -- "${downloads[@]}" >SHA256SUMS)
echo "release: $version in $output"
cat "$output/SHA256SUMS"
