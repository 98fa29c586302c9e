#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page drinkconv.html in a real browser: headless Chromium, or WebKit's
MiniBrowser under an X server such as xvfb-run's, loads the built page from
file:// with the browser's file-access rules as they are, and from a web
server on the loopback address. It is given databases by its file choosers
or by a drop, converts them, and the saved drinks.out, drinks.csv and
drinks.json are compared byte for byte with the command-line program's
files of the same database. This runs every suite (the *_test.py files
beside it, on harness.py) in one browser:

    browser_test.py --engine chromium|webkit --page build-web/drinkconv.html \
                    --drinkconv build/drinkconv --make-database build/bench/make_database \
                    --axe axe.min.js [--screenshot FILE] [unittest's options and test names]
"""

import unittest

import accessibility_test
import behaviour_test
import conversion_test
import harness
import view_test

SUITES = (accessibility_test, conversion_test, behaviour_test, view_test)


def load_tests(loader, tests, pattern):
    """unittest's hook: the suites' tests, for this module has none of its own."""
    return unittest.TestSuite(loader.loadTestsFromModule(suite) for suite in SUITES)


if __name__ == "__main__":
    harness.main(__doc__.splitlines()[0])
