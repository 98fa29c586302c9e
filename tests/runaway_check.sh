#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Breaks the program on purpose, in a copy of the tree, so that it writes
# into its own input through a link: the end-to-end tests must then fail
# within a minute and leave no more than a few megabytes on the disk at any
# time, instead of running until the disk is full.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "runaway check: $*" >&2; exit 1; }

mkdir "$work/src" "$work/tmp"
git ls-files -z | xargs -0 cp --parents -t "$work/src"

# Take out the same-file check and the cut of the report at open.
python3 - "$work/src/drinks/program.cpp" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
for old, new in [("if (same_file(report.file, *input)) {", "if (false) {"),
                 ("report.file.cut_to_empty()", "0")]:
    if old not in text:
        sys.exit(f"the deliberate fault no longer applies: {old!r} is gone from {path}")
    text = text.replace(old, new)
open(path, "w").write(text)
PY

cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target drinkconv end_to_end_test >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the broken copy does not build"; }

# Samples the space the tests use while they run.
peak_file=$work/peak
(peak=0; while :; do
   used=$(du -sk "$work/tmp" 2>/dev/null | cut -f1); used=${used:-0}
   ((used > peak)) && peak=$used && echo "$peak" >"$peak_file"
   sleep 0.1
 done) &
sampler=$!
start=$SECONDS
status=0
TMPDIR=$work/tmp timeout 300 "$work/build/tests/end_to_end_test" \
  >"$work/log" 2>&1 || status=$?
elapsed=$((SECONDS - start))
kill "$sampler" && wait "$sampler" 2>/dev/null || true
peak=$(cat "$peak_file" 2>/dev/null || echo 0)

((status != 0 && status != 124)) || { cat "$work/log" >&2; fail "the tests did not fail (status $status)"; }
((elapsed <= 60)) || fail "the tests took $elapsed s to fail"
((peak <= 16384)) || fail "the tests used $peak KiB of temporary space"
left=$(find "$work/tmp" -mindepth 1 | wc -l)
((left == 0)) || fail "the tests left $left files in their temporary directory"
grep -q "and was stopped" "$work/log" || fail "no test said that the program ran away"
echo "runaway check: with the same-file check and the cut removed the tests fail in $elapsed s, using at most $peak KiB"
