#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows download (cpack -G ZIP in the windows preset's build),
# checks what it holds, and runs the unzipped drinkconv.exe under Wine in a
# folder with the sample, as a user would: the report must be
# examples/expected.out and standard output what the Linux program shows.
#
#   tests/windows_zip_check.sh [PAGE]   PAGE: the drinkconv.html the zip
#                                       must carry beside the program
set -euo pipefail
page=${1:+$(realpath "$1")}
cd "$(dirname "$0")/.."
build=$PWD/build-windows
version=$(sed -n 's/^project(drinkconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip_name="drinkconv-$version-win64"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows zip check: $*" >&2; exit 1; }

if [[ -n $page ]]; then
  cmake "$build" -DDRINKCONV_WEB_PAGE="$page" >/dev/null
fi
(cd "$build" && cpack -G ZIP >/dev/null)
[[ -f "$build/$zip_name.zip" ]] || fail "$zip_name.zip was not made"
unzip -q "$build/$zip_name.zip" -d "$work"
expected_files="$zip_name/LICENSE
$zip_name/README.md
$zip_name/drinkconv.exe${page:+
$zip_name/drinkconv.html}
$zip_name/examples/drinks1.dat
$zip_name/examples/drinks2.dat
$zip_name/examples/expected.out"
actual_files=$(cd "$work" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$actual_files" == "$expected_files" ]] || fail "the zip holds
$actual_files
instead of
$expected_files"
if [[ -n $page ]]; then
  cmp "$work/$zip_name/drinkconv.html" "$page" || fail "the zip's drinkconv.html is not the page that was built"
fi
if x86_64-w64-mingw32-objdump -p "$work/$zip_name/drinkconv.exe" | grep 'DLL Name' |
    grep -viE 'kernel32|msvcrt' >&2; then
  fail "drinkconv.exe needs DLLs that Windows does not have"
fi

# A user's data folder, away from the program.
mkdir "$work/data"
cp "$work/$zip_name/examples/drinks1.dat" "$work/$zip_name/examples/drinks2.dat" "$work/data/"
(cd "$work/data" && WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all \
  /usr/lib/wine/wine64 "$work/$zip_name/drinkconv.exe" >"$work/stdout" 2>"$work/stderr") ||
  fail "drinkconv.exe failed: $(cat "$work/stderr")"
cmp "$work/data/drinks.out" examples/expected.out || fail "the report differs from examples/expected.out"
printf '\r\nDrink data converter%s' "........................" | cmp - "$work/stdout" ||
  fail "standard output differs from the Linux program's"
[[ ! -s "$work/stderr" ]] || fail "drinkconv.exe said: $(cat "$work/stderr")"
echo "windows zip check: $zip_name.zip holds the program, README, LICENSE${page:+, the page} and the sample; the sample converts exactly"
