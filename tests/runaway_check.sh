#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Breaks the program on purpose, in copies of the tree, and checks that the
# tests then fail within a minute instead of hanging or filling the disk:
#
#  1. without the same-file check and the cut of the report at open, the
#     program writes into its own input through a link; the end-to-end
#     tests must fail, never holding more than a few megabytes on the disk,
#     and leave nothing behind;
#  2. with a console writer that keeps its text instead of transferring it
#     at the end of each call, no test may wait for ever on a read.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runaway check: $*" >&2; exit 1; }

# broken NAME FILE OLD NEW [OLD NEW ...]: builds a copy of the tree, in
# $work/NAME, in which FILE has each OLD replaced by its NEW.
broken() {
  local name=$1 file=$2
  shift 2
  mkdir -p "$work/$name/src"
  git ls-files -z | xargs -0 cp --parents -t "$work/$name/src"
  python3 - "$work/$name/src/$file" "$@" <<'PY'
import sys
path, pairs = sys.argv[1], sys.argv[2:]
text = open(path).read()
for old, new in zip(pairs[::2], pairs[1::2]):
    if old not in text:
        sys.exit(f"the deliberate fault no longer applies: {old!r} is gone from {path}")
    text = text.replace(old, new)
open(path, "w").write(text)
PY
  cmake -S "$work/$name/src" -B "$work/$name/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/$name/build" -j "$(nproc)" >"$work/$name/build.log" 2>&1 ||
    { cat "$work/$name/build.log" >&2; fail "the copy with $name does not build"; }
}

# expect_failure NAME COMMAND...: runs the tests of that copy, which must
# fail, and within a minute.
expect_failure() {
  local name=$1 status=0 start=$SECONDS
  shift
  TMPDIR=$work/$name/tmp timeout 300 "$@" >"$work/$name/log" 2>&1 || status=$?
  elapsed=$((SECONDS - start))
  ((status != 0)) || { cat "$work/$name/log" >&2; fail "$name: the tests did not fail"; }
  ((status != 124)) || fail "$name: the tests were still running after 300 s"
  ((elapsed <= 60)) || fail "$name: the tests took $elapsed s to fail"
}

echo "-- without the same-file check and the cut at open"
broken same-file-check-removed drinks/program.cpp \
  "if (is_an_input(output, opened.file.identity(), drinks1, drinks2)) {" "if (false) {" \
  "output.error = opened.file.cut_to_empty();" "output.error = 0;"
mkdir "$work/same-file-check-removed/tmp"
peak_file=$work/peak
# Samples the space the tests use while they run.
(peak=0; while :; do
   used=$(du -sk "$work/same-file-check-removed/tmp" 2>/dev/null | cut -f1); used=${used:-0}
   ((used > peak)) && peak=$used && echo "$peak" >"$peak_file"
   sleep 0.1
 done) &
sampler=$!
expect_failure same-file-check-removed "$work/same-file-check-removed/build/tests/end_to_end_test"
kill "$sampler" && wait "$sampler" 2>/dev/null || true
peak=$(cat "$peak_file" 2>/dev/null || echo 0)
((peak <= 16384)) || fail "the tests used $peak KiB of temporary space"
left=$(find "$work/same-file-check-removed/tmp" -mindepth 1 | wc -l)
((left == 0)) || fail "the tests left $left files in their temporary directory"
grep -q "and was stopped" "$work/same-file-check-removed/log" || fail "no test said that the program ran away"
echo "   the tests fail in $elapsed s, using at most $peak KiB, leaving nothing behind"

echo "-- with a console writer that keeps its text"
broken console-keeps-its-text textfile/text_writer.cpp \
  "    if (destination_ == Destination::console) {
        flush();
    }" ""
mkdir "$work/console-keeps-its-text/tmp"
expect_failure console-keeps-its-text ctest --test-dir "$work/console-keeps-its-text/build" -j "$(nproc)"
echo "   the tests fail in $elapsed s: $(grep -c '(Failed)' "$work/console-keeps-its-text/log") failed, none hung"
