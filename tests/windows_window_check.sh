#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the Windows build's drinkconv.exe under Wine, on a virtual display,
# as Explorer does (a console window of its own), as a prompt does and as a
# script does (tests/windows/own_window_check.cpp), on a database that
# converts and on one that fails: it must wait for Enter in the first case
# only, keep its exit status, and write the same report. Needs xvfb-run and
# a built windows preset whose test run has ended (its Wine server is
# stopped, so this one starts with the display).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-windows
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all
loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
work=$(mktemp -d)
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT

# Wine's drive Z: is the Unix root.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

mkdir "$work/converts" "$work/fails"
cp examples/drinks1.dat examples/drinks2.dat "$work/converts/"
cp examples/drinks1.dat "$work/fails/"
for folder in converts fails; do
  echo "-- a database that $folder"
  timeout --kill-after=10 180 xvfb-run -a "$loader" "$build/tests/own_window_check.exe" \
    "$(windows_path "$build/drinkconv.exe")" "$(windows_path "$work/$folder")" </dev/null
  "$server" -k 2>/dev/null || true
done
cmp "$work/converts/drinks.out" examples/expected.out
[[ ! -e "$work/fails/drinks.out" ]]
echo "windows window check: the program's own window waits for Enter, and only that one"
