#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static Linux archives, drinkconv-VERSION-linux-CPU.tar.gz for x86-64,
# aarch64 and s390x (-DDRINKCONV_STATIC=ON, cpack -G TGZ). Each is built
# twice, in two build directories, and must be the same bytes; it must hold
# the installed tree (program, manual page, README, copyright, changelog,
# sample, the bash, zsh and fish completions, and the page when one is
# given); `file` must call its program statically linked. The x86-64
# program converts the sample in a root that holds nothing but itself and
# the sample (chroot: no C library, no loader); the others convert it
# under qemu-user with no sysroot, where a program that wanted a library
# would not even start.
# Runs as root (chroot); needs qemu-user and the cross compilers.
#
#   tests/static_check.sh [PAGE]   PAGE: the drinkconv.html they must carry
set -euo pipefail
page=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "static check: $*" >&2; exit 1; }
umask 022
unset SOURCE_DATE_EPOCH
version=$(sed -n 's/^project(drinkconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# build_archive CPU BUILD: configures, builds and packs in BUILD.
build_archive() {
  local cpu=$1 build=$2 toolchain=()
  [[ $cpu == x86_64 ]] || toolchain=(--toolchain "$PWD/cmake/linux-$cpu.cmake")
  rm -rf "$build"
  cmake -S . -B "$build" "${toolchain[@]}" -DDRINKCONV_STATIC=ON -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF \
    -DDRINKCONV_WEB_PAGE="$page" >/dev/null
  cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log" >&2; fail "$build did not build"; }
  (cd "$build" && cpack -G TGZ >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed in $build"; }
}

# The sample as the program must leave it: the report and the console.
converted() {
  local folder=$1 what=$2
  cmp "$folder/drinks.out" examples/expected.out || fail "$what: the report differs"
  printf '\r\nDrink data converter%s' "........................" | cmp - "$folder/stdout" ||
    fail "$what: standard output differs"
}

for cpu in x86_64 aarch64 s390x; do
  name=drinkconv-$version-linux-$cpu
  echo "-- $name.tar.gz, built twice"
  build_archive "$cpu" "build-static-$cpu-a"
  build_archive "$cpu" "build-static-$cpu-b"
  archive=build-static-$cpu-a/$name.tar.gz
  [[ -f $archive ]] || fail "$archive was not made"
  cmp "$archive" "build-static-$cpu-b/$name.tar.gz" || fail "the two builds of $name.tar.gz differ"
  echo "   the same bytes: $(sha256sum "$archive" | cut -c1-16)..."

  expected="$name/bin/drinkconv
$name/share/bash-completion/completions/drinkconv
$name/share/doc/drinkconv/README.md
$name/share/doc/drinkconv/changelog.gz
$name/share/doc/drinkconv/copyright
$name/share/doc/drinkconv/drinks.schema.json
$name/share/doc/drinkconv/examples/drinks1.dat
$name/share/doc/drinkconv/examples/drinks2.dat
$name/share/doc/drinkconv/examples/expected.out${page:+
$name/share/drinkconv/drinkconv.html}
$name/share/fish/vendor_completions.d/drinkconv.fish
$name/share/man/man1/drinkconv.1.gz
$name/share/zsh/vendor-completions/_drinkconv"
  actual=$(tar -tzf "$archive" | grep -v '/$' | LC_ALL=C sort)
  [[ $actual == "$expected" ]] || fail "$name.tar.gz holds
$actual
instead of
$expected"
  unpacked=$stage/$cpu
  mkdir "$unpacked"
  tar -xzf "$archive" -C "$unpacked"
  [[ -z $page ]] || cmp "$page" "$unpacked/$name/share/drinkconv/drinkconv.html" || fail "$name: the page differs"
  for completion in bash-completion/completions/drinkconv:drinkconv.bash zsh/vendor-completions/_drinkconv:_drinkconv \
    fish/vendor_completions.d/drinkconv.fish:drinkconv.fish; do
    cmp "completion/${completion#*:}" "$unpacked/$name/share/${completion%:*}" || fail "$name: ${completion%:*} differs"
  done
  program=$unpacked/$name/bin/drinkconv
  description=$(file -b "$program")
  [[ $description == *"statically linked"* ]] || fail "$name: file says '$description'"
  echo "   file: ${description%%, BuildID*}"

  run=$stage/run-$cpu
  mkdir "$run"
  cp "$unpacked/$name/share/doc/drinkconv/examples/drinks1.dat" \
    "$unpacked/$name/share/doc/drinkconv/examples/drinks2.dat" "$run/"
  if [[ $cpu == x86_64 ]]; then
    # A root of three files: the program and the sample.
    cp "$program" "$run/drinkconv"
    [[ $(find "$run" -mindepth 1 | wc -l) == 3 ]] || fail "the root holds more than the program and the sample"
    timeout 60 chroot "$run" /drinkconv >"$stage/stdout" || fail "$name: the program failed in an empty root"
    rm "$run/drinkconv"
    mv "$stage/stdout" "$run/stdout"
    converted "$run" "$name in a root with nothing but the sample"
    echo "   converts the sample in a root that holds only it and the sample"
  else
    # No -L: qemu finds no C library for the processor, so only a static
    # program starts.
    (cd "$run" && timeout 60 "qemu-$cpu" "$program" >stdout) || fail "$name: the program failed under qemu-$cpu"
    converted "$run" "$name under qemu-$cpu"
    echo "   converts the sample under qemu-$cpu with no sysroot"
  fi
done
echo "static check: three archives, each reproducible and static, each converting the sample"
