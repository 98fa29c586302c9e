#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that drinkconv needs nothing at run time but the C library: the
# built program, the program installed into a temporary DESTDIR and the
# Debian package's Depends. A dependency on the C++ runtime library creeps
# back in unnoticed (one iostream, one throwing call), and with it the
# loader's start-up cost on every run; this makes it fail CI instead.
#
# It has a build directory of its own, so it can run beside the other checks.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-runtime
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() { echo "runtime check: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# Fails unless PROGRAM's dynamic section and the loader's view of it name
# only the C library (and, for ldd, the loader and the kernel's vDSO).
needs_only_libc() {
  local program=$1 needed resolved
  [ -x "$program" ] || fail "$program is missing"
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ "$needed" = libc.so.6 ] || fail "$program: NEEDED is $(tr '\n' ' ' <<<"$needed"), not libc.so.6 alone"
  resolved=$(ldd "$program" | awk '{print $1}' | grep -v -e '^linux-vdso\.so' -e '^/.*/ld-linux' -e '^libc\.so\.6$' || true)
  [ -z "$resolved" ] || fail "$program: ldd lists $(tr '\n' ' ' <<<"$resolved")"
  echo "-- $program: libc.so.6 only"
}

needs_only_libc "$build/drinkconv"

DESTDIR=$stage/destdir cmake --install "$build" --prefix /usr >/dev/null
needs_only_libc "$stage/destdir/usr/bin/drinkconv"

(cd "$build" && rm -f ./*.deb && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/drinkconv_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# One entry, libc6 with its version constraint, e.g. "libc6 (>= 2.34)".
[[ $depends =~ ^libc6(\ \([^,\)]*\))?$ ]] || fail "$(basename "$deb"): Depends is '$depends', not libc6 alone"
echo "-- $(basename "$deb"): Depends: $depends"
