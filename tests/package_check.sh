#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Holds the Debian package to Debian's standards. Builds it twice from this
# checkout, in two build directories, exactly as doc/building.md does, and needs
# the two .deb files to be byte for byte the same; then runs lintian on it,
# where any error or warning fails; then reads back the two documents lintian
# does not check for a binary package: the copyright file must be valid DEP-5
# and carry LICENSE's notice and text, and changelog.gz must parse as a
# Debian changelog whose newest version is the project's.
# Needs lintian, dpkg-dev, python3-debian and git (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() { echo "package check: $*" >&2; exit 1; }

# dpkg-buildpackage packs under umask 022 too: cpack gives the members of the
# .deb archive the modes of its temporary files, so the umask is an input.
umask 022
# The packaging sets the timestamps itself from the last commit; that is what
# is checked, not a date given from outside.
unset SOURCE_DATE_EPOCH

# The default build type, RelWithDebInfo: its debug information would carry
# any build path into the build ID, which stays in the stripped program.
build_package() {
  local build=$1
  rm -rf "$build"
  cmake -S . -B "$build" -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF >/dev/null
  cmake --build "$build" -j 6 >/dev/null
  (cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed in $build"; }
}

echo "-- two package builds in two directories"
build_package build-package-a
build_package build-package-b
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package-a/CMakeCache.txt)
deb=$(ls build-package-a/drinkconv_"$version"_*.deb)
other=build-package-b/$(basename "$deb")
cmp "$deb" "$other" || fail "the two builds differ: $deb and $other"
echo "-- byte-identical: $(sha256sum "$deb" | cut -c1-16)... $(basename "$deb")"

for build in build-package-a build-package-b; do
  for path in "$PWD" "$PWD/$build"; do
    ! grep -qaF "$path" "$build/drinkconv" || fail "$build/drinkconv holds the path $path"
  done
done

commit_time=$(TZ=UTC git log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S')
times=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $4, $5}' | sort -u)
[ "$times" = "$commit_time" ] || fail "the files are dated $times, not $commit_time (the last commit)"

echo "-- lintian"
lintian_output=$(lintian --fail-on error,warning --display-info --show-overrides "$deb" 2>&1) ||
  { echo "$lintian_output" >&2; fail "lintian found errors or warnings"; }
echo "$lintian_output"
! grep -q '^[EW]: ' <<<"$lintian_output" || fail "lintian found errors or warnings"

echo "-- the copyright file and the changelog"
dpkg-deb -x "$deb" "$stage/deb"
docdir=$stage/deb/usr/share/doc/drinkconv
# Debian's own python3, which has the python3-debian module.
/usr/bin/python3 - "$docdir/copyright" LICENSE <<'EOF'
import re
import sys
from debian import copyright

copyright_path, license_path = sys.argv[1:]
with open(copyright_path, encoding="utf-8") as f:
    parsed = copyright.Copyright(f, strict=True)
license_text = open(license_path, encoding="utf-8").read()
notice = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M).group(1)
body = license_text[license_text.index("Permission is hereby granted"):].strip()

def check(condition, message):
    if not condition:
        sys.exit(f"package check: copyright: {message}")

check(parsed.header.upstream_name == "drinkconv", "Upstream-Name is not drinkconv")
paragraphs = list(parsed.all_files_paragraphs())
check(len(paragraphs) == 1 and paragraphs[0].files == ("*",), "not one Files: * paragraph")
check(paragraphs[0].copyright == notice, f"Copyright is not LICENSE's '{notice}'")
check(paragraphs[0].license.synopsis == "Expat", "the licence is not named Expat")
check(paragraphs[0].license.text == body, "the licence text is not LICENSE's")
EOF
gunzip -c "$docdir/changelog.gz" >"$stage/changelog"
parsed=$(dpkg-parsechangelog -l "$stage/changelog" 2>"$stage/parse-errors") || fail "changelog.gz does not parse"
[ ! -s "$stage/parse-errors" ] || { cat "$stage/parse-errors" >&2; fail "changelog.gz has format errors"; }
changelog_version=$(sed -n 's/^Version: //p' <<<"$parsed")
[ "$changelog_version" = "$version" ] || fail "changelog.gz's newest version is $changelog_version, not $version"
echo "-- DEP-5 copyright from LICENSE; changelog.gz at version $version"
