#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the page (preset web) and the native program and database generator
# it is compared with, then runs the browser tests in headless Chromium.
# Needs emscripten, node-acorn, chromium, chromium-driver and
# python3-selenium (.ci/run installs them). Arguments go to the test runner,
# e.g. -k sample. Ends with the runner's summary; fails if any test fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
tools=build-web-tools

cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
cmake -S . -B "$tools" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF >/dev/null
cmake --build "$tools" -j "$jobs" --target drinkconv make_database

# A bound on the whole run, beyond the bound on every single wait inside it.
timeout --kill-after=10 900 /usr/bin/python3 web/tests/browser_test.py \
  --page build-web/drinkconv.html --drinkconv "$tools/drinkconv" --make-database "$tools/bench/make_database" \
  --screenshot build-web/drinkconv-browser.png "$@"
