#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks both installed forms of drinkconv: `cmake --install` into a
# temporary DESTDIR, and the Debian package from `cpack -G DEB`, unpacked.
# Each must convert the bundled sample database byte for byte and hold the
# compressed manual page, the copyright file, the changelog and the bash,
# zsh and fish completions where each shell looks for them. Also lints
# and renders the manual page. tests/package_check.sh holds the package to
# Debian's standards.
# Given the page from the web preset (tests/install_check.sh
# build-web/drinkconv.html), checks that both forms carry it, unchanged, as
# share/drinkconv/drinkconv.html.
set -euo pipefail
page=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."
build=build-install
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() { echo "install check: $*" >&2; exit 1; }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF \
  -DDRINKCONV_WEB_PAGE="$page" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

echo "-- manual page"
mandoc -T lint -W warning "$build/drinkconv.1"
rendered=$(MANWIDTH=80 man -l "$build/drinkconv.1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES DIAGNOSTICS "SEE ALSO"; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
done
grep -q "drinkconv $version" <<<"$rendered" || fail "the manual page does not carry version $version"

# Runs an installed drinkconv on the installed sample and compares the report.
converts_sample() {
  local program=$1 docdir=$2 work
  work=$(mktemp -d -p "$stage")
  cp "$docdir/examples/drinks1.dat" "$docdir/examples/drinks2.dat" "$work/"
  (cd "$work" && "$program" >stdout.txt) || fail "$program failed"
  cmp "$work/drinks.out" "$docdir/examples/expected.out" || fail "$program: the report differs"
  cmp "$work/drinks.out" examples/expected.out || fail "$program: the installed sample differs"
  printf '\r\nDrink data converter%s' "........................" | cmp - "$work/stdout.txt" ||
    fail "$program: standard output differs"
}

# The completions, each where its shell looks for it, as they are in completion/.
carries_completions() {
  cmp completion/drinkconv.bash "$1/share/bash-completion/completions/drinkconv" || fail "$1: the bash completion differs"
  cmp completion/_drinkconv "$1/share/zsh/vendor-completions/_drinkconv" || fail "$1: the zsh completion differs"
  cmp completion/drinkconv.fish "$1/share/fish/vendor_completions.d/drinkconv.fish" ||
    fail "$1: the fish completion differs"
}

# The page, when there is one, is installed as it was built.
carries_page() {
  [ -z "$page" ] || cmp "$page" "$1/share/drinkconv/drinkconv.html" || fail "$1 lacks the page, or it differs"
}

echo "-- cmake --install into a DESTDIR"
DESTDIR=$stage/destdir cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/drinkconv usr/share/man/man1/drinkconv.1.gz usr/share/doc/drinkconv/README.md \
  usr/share/doc/drinkconv/copyright usr/share/doc/drinkconv/changelog.gz \
  usr/share/bash-completion/completions/drinkconv usr/share/zsh/vendor-completions/_drinkconv \
  usr/share/fish/vendor_completions.d/drinkconv.fish; do
  [ -f "$stage/destdir/$file" ] || fail "cmake --install did not install /$file"
done
[ ! -e "$stage/destdir/usr/share/man/man1/drinkconv.1" ] || fail "the manual page is installed uncompressed too"
gunzip -c "$stage/destdir/usr/share/man/man1/drinkconv.1.gz" | cmp - "$build/drinkconv.1" ||
  fail "the installed manual page is not the built one"
converts_sample "$stage/destdir/usr/bin/drinkconv" "$stage/destdir/usr/share/doc/drinkconv"
carries_page "$stage/destdir/usr"
carries_completions "$stage/destdir/usr"

echo "-- cpack -G DEB"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/drinkconv_"$version"_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = drinkconv ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[ "$(field Maintainer)" = "drinkconv maintainers <maintainers@drinkconv.invalid>" ] || fail "Maintainer is $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section is $(field Section)"
grep -q '^libc6 ' <<<"$(field Depends | tr ',' '\n' | sed 's/^ //')" || fail "Depends lacks libc6: $(field Depends)"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 2 ] || fail "the description has no long part"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/drinkconv ./usr/share/man/man1/drinkconv.1.gz ./usr/share/doc/drinkconv/README.md \
  ./usr/share/doc/drinkconv/copyright ./usr/share/doc/drinkconv/changelog.gz \
  ./usr/share/doc/drinkconv/examples/drinks1.dat ./usr/share/doc/drinkconv/examples/drinks2.dat \
  ./usr/share/doc/drinkconv/examples/expected.out ./usr/share/bash-completion/completions/drinkconv \
  ./usr/share/zsh/vendor-completions/_drinkconv ./usr/share/fish/vendor_completions.d/drinkconv.fish; do
  grep -qx "$file" <<<"$contents" || fail "the package lacks $file"
done
dpkg-deb -x "$deb" "$stage/deb"
converts_sample "$stage/deb/usr/bin/drinkconv" "$stage/deb/usr/share/doc/drinkconv"
carries_page "$stage/deb/usr"
carries_completions "$stage/deb/usr"
echo "-- both installed forms convert the sample byte for byte ($(basename "$deb"))"
