#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the page (preset web) and the native program and database generator
# it is compared with, then runs the browser tests in headless Chromium and
# in WebKit's MiniBrowser under xvfb-run, from file:// and from a web server
# on the loopback address. Needs emscripten, node-acorn, chromium,
# chromium-driver, python3-selenium, webkit2gtk-driver, xvfb and xauth
# (.ci/run installs them), and npm for axe-core. ENGINES="chromium" (or "webkit") runs one engine
# only. Arguments go to the test runner, e.g. -k sample. Ends with each
# runner's summary; fails if any test fails in either engine.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${JOBS:-$(nproc)}
tools=build-web-tools

cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
cmake -S . -B "$tools" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_WERROR=ON -DDRINKCONV_TESTS=OFF >/dev/null
cmake --build "$tools" -j "$jobs" --target drinkconv make_database

# axe-core, at the version web/tests/package-lock.json pins.
npm ci --prefix web/tests --no-audit --no-fund --loglevel=error >/dev/null

common=(--axe web/tests/node_modules/axe-core/axe.min.js --page build-web/drinkconv.html --drinkconv "$tools/drinkconv" --make-database "$tools/bench/make_database")
status=0
for engine in ${ENGINES:-chromium webkit}; do
  echo "== the browser tests in $engine"
  # A bound on the whole run, beyond the bound on every single wait inside
  # it. Under xvfb-run the bound is inside, so that the X server is always
  # ended with the run.
  case $engine in
    chromium)
      timeout --kill-after=10 900 /usr/bin/python3 web/tests/browser_test.py --engine chromium "${common[@]}" \
        --screenshot build-web/drinkconv-browser.png "$@" || status=1 ;;
    webkit)
      xvfb-run --auto-servernum --server-args="-screen 0 1280x1200x24" \
        timeout --kill-after=10 900 /usr/bin/python3 web/tests/browser_test.py --engine webkit "${common[@]}" \
        "$@" || status=1 ;;
    *) echo "unknown engine: $engine" >&2; exit 2 ;;
  esac
done
exit "$status"
