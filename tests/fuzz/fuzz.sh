#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each for SECONDS (default 20):
# the reader, the writer, the conversion, the exports and the code page chooser.
# Usage: tests/fuzz/fuzz.sh [SECONDS] [TARGET...]
# A finding stops the run with a non-zero status and leaves the input in
# build-fuzz/findings/; turn it into a regression case once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(text_reader text_writer conversion export code_page)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRINKCONV_WERROR=ON \
  -DDRINKCONV_FUZZ=ON -DDRINKCONV_SANITIZERS=address,undefined,fuzzer-no-link >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}" >/dev/null

mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  # New inputs go to a corpus of the build's own, never into the seeds.
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "-- $target for ${seconds}s"
  log=build-fuzz/$target.log
  status=0
  "build-fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=16384 \
    -dict=tests/fuzz/drinkconv.dict -artifact_prefix=build-fuzz/findings/ \
    "$corpus" "tests/fuzz/seeds/$target" >"$log" 2>&1 || status=$?
  grep -E "^Done" "$log" || true
  if ((status)); then
    tail -n 40 "$log" >&2
    echo "fuzz target $target found a problem (exit $status); the input is in build-fuzz/findings/" >&2
    exit 1
  fi
done
