#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What drinkconv.exe says it is, read back from the built program with
# wrestool (icoutils): the version resource's numbers and strings (file and
# product version equal to what `drinkconv --version` prints under Wine,
# the description, the copyright of LICENSE, the original file name), the
# icon in 16 and 32 pixels, and the manifest (long paths, run as invoked,
# the process code page left alone). Needs a built windows preset.
#
#   tests/windows_resource_check.sh [PROGRAM]   (default build-windows/drinkconv.exe)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build-windows/drinkconv.exe}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "windows resource check: $*" >&2; exit 1; }

shown=$(WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all timeout 60 /usr/lib/wine/wine64 "$program" --version |
  head -n 1)
[[ $shown =~ ^drinkconv\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "--version says '$shown'"
version=${BASH_REMATCH[1]}
copyright=$(grep -m 1 '^Copyright (c) ' LICENSE)

wrestool -x --type=version --raw "$program" >"$work/version" || fail "no version resource"
/usr/bin/python3 - "$work/version" "$version" "$copyright" <<'PYTHON'
import struct
import sys

path, version, copyright = sys.argv[1:]
data = open(path, "rb").read()


def node(at):
    """One block of VS_VERSIONINFO: (key, value bytes, is text, children, end)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if is_text else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        children.append(node(child))
        child = (children[-1][4] + 3) & ~3
    return key, value, is_text, children, end


def fail(message):
    sys.exit(f"windows resource check: {message}")


key, fixed, _, children, _ = node(0)
if key != "VS_VERSION_INFO":
    fail(f"the resource is {key!r}, not VS_VERSION_INFO")
signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
if signature != 0xFEEF04BD:
    fail("no VS_FIXEDFILEINFO")
numbers = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
for name, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
    if numbers(ms, ls) != version + ".0":
        fail(f"the {name} version is {numbers(ms, ls)}, not {version}.0")

strings = {}
for key, _, _, tables, _ in children:
    if key == "StringFileInfo":
        for _, _, _, entries, _ in tables:
            for name, value, _, _, _ in entries:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
expected = {
    "FileVersion": version,
    "ProductVersion": version,
    "FileDescription": "Drink data converter",
    "LegalCopyright": copyright,
    "OriginalFilename": "drinkconv.exe",
    "ProductName": "drinkconv",
}
for name, want in expected.items():
    if strings.get(name) != want:
        fail(f"{name} is {strings.get(name)!r}, not {want!r}")
print(f"-- version resource: {version}, {strings['FileDescription']!r}, {strings['LegalCopyright']!r}")
PYTHON

# The icon group and its images, put together as an .ico file.
wrestool -x --type=group_icon "$program" >"$work/drinkconv.ico"
sizes=$(icotool -l "$work/drinkconv.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | paste -sd ' ')
[[ $sizes == "16x16 32x32" ]] || fail "the icon's images are '$sizes', not 16x16 and 32x32"
echo "-- icon: $sizes"

wrestool -x --type=24 --raw "$program" >"$work/manifest" || fail "no manifest"
/usr/bin/python3 - "$work/manifest" <<'PYTHON'
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
found = {element.tag.rsplit("}", 1)[-1]: element for element in root.iter()}


def fail(message):
    sys.exit(f"windows resource check: the manifest {message}")


if found.get("longPathAware") is None or found["longPathAware"].text != "true":
    fail("does not declare long paths")
if found.get("requestedExecutionLevel") is None or found["requestedExecutionLevel"].get("level") != "asInvoker":
    fail("does not run as invoked")
if "activeCodePage" in found:
    fail("sets the process code page")
print("-- manifest: long paths, as invoked, the system's code page")
PYTHON
echo "windows resource check: $(basename "$program") is drinkconv $version, with its icon and manifest"
