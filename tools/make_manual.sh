#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes doc/manual.md, the manual for readers on the web, from the manual
# page doc/drinkconv.1.in, with the version of CMakeLists.txt: the docs
# check fails when the two differ. Needs mandoc.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(drinkconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/g" doc/drinkconv.1.in | mandoc -T markdown >doc/manual.md
