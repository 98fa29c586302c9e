#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The RPM from `cpack -G RPM`: its Requires name the C library alone, it
# holds exactly the files of the Debian package from the same build, in the
# same places, rpmlint finds no error or warning (tests/rpmlint.toml says
# which cannot apply, and why), and installed into an empty root with
# rpm --root it holds those files and converts the sample byte for byte.
# Needs rpm and rpmlint (and dpkg-dev for the Debian package).
#
#   tests/rpm_check.sh [PAGE]   PAGE: the drinkconv.html both must carry
set -euo pipefail
page=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."
build=build-rpm
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "rpm check: $*" >&2; exit 1; }
umask 022

cmake -S . -B "$build" -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF -DDRINKCONV_WEB_PAGE="$page" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
(cd "$build" && rm -f ./*.rpm ./*.deb && cpack -G "RPM;DEB" >cpack.log 2>&1) ||
  { cat "$build/cpack.log" >&2; fail "cpack failed"; }
rpm_file=$(ls "$build"/drinkconv-"$version"-1.*.rpm)
deb=$(ls "$build"/drinkconv_"$version"_*.deb)

echo "-- Requires: the C library alone"
# rpmlib(...) names features of rpm itself, not packages. What is left must
# be the C library's: libc.so.6 and its symbol versions, and rtld(GNU_HASH),
# its loader's hash tables.
requires=$(rpm -qp --requires "$rpm_file" | grep -v '^rpmlib(')
echo "$requires" | sed 's/^/   /'
others=$(grep -v -e '^libc\.so\.6(' -e '^libc\.so\.6()' -e '^rtld(GNU_HASH)$' <<<"$requires" || true)
[[ -z $others ]] || fail "it requires more than the C library: $others"
grep -q '^libc\.so\.6()' <<<"$requires" || fail "it does not require the C library"

echo "-- the files of the Debian package, in the same places"
rpm_files=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" | awk '$1 !~ /^d/ {print $2}' | LC_ALL=C sort)
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' | LC_ALL=C sort)
[[ $rpm_files == "$deb_files" ]] || fail "the RPM holds
$rpm_files
and the Debian package
$deb_files"
for file in /usr/bin/drinkconv /usr/share/man/man1/drinkconv.1.gz /usr/share/doc/drinkconv/README.md \
  /usr/share/doc/drinkconv/copyright /usr/share/doc/drinkconv/changelog.gz \
  /usr/share/doc/drinkconv/examples/drinks1.dat /usr/share/bash-completion/completions/drinkconv \
  /usr/share/zsh/vendor-completions/_drinkconv /usr/share/fish/vendor_completions.d/drinkconv.fish \
  ${page:+/usr/share/drinkconv/drinkconv.html}; do
  grep -qx "$file" <<<"$rpm_files" || fail "the RPM lacks $file"
done
# Only its own folders: the system's are another package's.
owned=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm_file" | awk '$1 ~ /^d/ {print $2}')
while read -r folder; do
  [[ $folder == /usr/share/doc/drinkconv* || $folder == /usr/share/drinkconv ]] ||
    fail "the RPM owns the folder $folder"
done <<<"$owned"

echo "-- rpmlint"
lint=$(rpmlint -c tests/rpmlint.toml "$rpm_file" 2>&1) || { echo "$lint" >&2; fail "rpmlint failed"; }
echo "$lint" | tail -n 1
! grep -qE ': [EW]: ' <<<"$lint" || { echo "$lint" >&2; fail "rpmlint found errors or warnings"; }
grep -q ' 0 errors, 0 warnings' <<<"$lint" || { echo "$lint" >&2; fail "rpmlint found errors or warnings"; }

echo "-- installed into an empty root"
root=$stage/root
mkdir "$root"
rpm --root "$root" --initdb
rpm --root "$root" -i --nodeps "$rpm_file" 2>"$stage/rpm.log" ||
  { cat "$stage/rpm.log" >&2; fail "rpm -i failed"; }
[[ $(rpm --root "$root" -q drinkconv) == drinkconv-"$version"-1.* ]] || fail "rpm does not know it is installed"
while read -r file; do
  [[ -f $root$file ]] || fail "the installed root lacks $file"
done <<<"$rpm_files"
# Every installed file as the package has it: size, digest, mode.
rpm --root "$root" -V --nodeps drinkconv || fail "the installed files differ from the package's"
[[ -z $page ]] || cmp "$page" "$root/usr/share/drinkconv/drinkconv.html" || fail "the installed page differs"
cmp completion/_drinkconv "$root/usr/share/zsh/vendor-completions/_drinkconv" || fail "the installed zsh completion differs"
cmp completion/drinkconv.fish "$root/usr/share/fish/vendor_completions.d/drinkconv.fish" ||
  fail "the installed fish completion differs"
mkdir "$stage/data"
cp "$root/usr/share/doc/drinkconv/examples/drinks1.dat" "$root/usr/share/doc/drinkconv/examples/drinks2.dat" "$stage/data/"
(cd "$stage/data" && "$root/usr/bin/drinkconv" >/dev/null) || fail "the installed drinkconv failed"
cmp "$stage/data/drinks.out" examples/expected.out || fail "the installed drinkconv's report differs"
echo "-- $(basename "$rpm_file"): the Debian package's files, rpmlint clean, installs and converts the sample"
