#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How fast the page's drinks view answers on a large database, in headless
Chromium: a click on a facet and a keystroke in the search, on 100,000
drinks, and what a database of 1,000,000 drinks does.

    bench/view_timing.py [--drinks 100000 1000000] [--rounds 11] [--page build-web/drinkconv.html]
                         [--work build-bench]

Each database is written here, with codes, names and text varied by a
seeded generator (the same bytes every time), converted in the page by
Convert as a user would, and its listing awaited. A click is the change of
one checkbox, a keystroke one character added to the search, each timed
inside the page with performance.now() from just before the event to the
first frame after it (the view updated and painted), and, apart, the
event's own handling. Rounds alternate the label on and off, and a
character added and taken away. The median and range are printed. The page's
JavaScript heap (Chromium's performance.memory) is given after the listing.

Needs Debian's chromium, chromium-driver and python3-selenium and the page
(cmake --preset web && cmake --build --preset web). Every wait is bounded.
"""

import argparse
import os
import pathlib
import random
import shutil
import statistics
import sys
import tempfile

from selenium.webdriver.common.by import By

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "web" / "tests"))
import page_timing  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[1]

# One event and the frame after it, timed in the page; the result is
# [ms to the next frame, ms of the event's own handling].
TIME_EVENT = """
const done = arguments[arguments.length - 1];
const [kind, value] = [arguments[0], arguments[1]];
const start = performance.now();
if (kind === 'click') {
  document.querySelector(`#drinks-view input[value="${value}"]`).click();
} else {
  const search = document.getElementById('drinks-search');
  search.value = value;
  search.dispatchEvent(new Event('input', {bubbles: true}));
}
const handled = performance.now();
requestAnimationFrame(() => setTimeout(() => done([performance.now() - start, handled - start]), 0));
"""

WORDS = ["gin", "rum", "lime", "sugar", "mint", "cream", "honey", "lemon", "soda", "ice", "coffee", "wine",
         "brandy", "cider", "orange", "bitters", "tonic", "ginger", "vodka", "cloves"]


def write_database(directory, drinks):
    """`drinks` records with varied codes and text, and a line of notes each."""
    generator = random.Random(drinks)
    digits = "123456789"
    with open(directory / "drinks1.dat", "wb") as one, open(directory / "drinks2.dat", "wb") as two:
        for number in range(drinks):
            codes = (generator.choice(digits) + generator.choice(digits + " ") + " " +
                     generator.choice("1234") + generator.choice("1234 ") + "  " +
                     "".join(generator.choice(digits + "0") for _ in range(3)) +
                     "".join(generator.choice("12340") for _ in range(4)))
            name = f"{generator.choice(WORDS).title()} {generator.choice(WORDS)} {number}"
            text = ", ".join(generator.sample(WORDS, 4))
            one.write(f"{name:<20}{codes} {text}\r\n".encode())
            two.write(f"Shake with {generator.choice(WORDS)} and serve.\r\n".encode())


def listed(driver, page_url, database):
    """Converts the database in the page; the view's state, its note, the
    seconds from Convert to the view's end state and the page's heap."""
    driver.get(page_url)
    for name in ("drinks1", "drinks2"):
        driver.find_element(By.ID, name).send_keys(str(database / f"{name}.dat"))
    convert = driver.find_element(By.ID, "convert")
    page_timing.wait_for(driver, convert.is_enabled, "Convert to be enabled")
    start = driver.execute_script("return performance.now()")
    convert.click()
    state = page_timing.wait_for(driver, lambda: driver.execute_script(
        "const state = document.getElementById('drinks-view').dataset.view;"
        "return document.body.dataset.state !== 'running' && !['empty', 'loading'].includes(state) && state"),
        "the view to list the drinks or say why not")
    seconds = (driver.execute_script("return performance.now()") - start) / 1000
    note = driver.execute_script("return document.getElementById('drinks-note').textContent")
    heap = driver.execute_script("return performance.memory ? performance.memory.usedJSHeapSize : null")
    return state, note, seconds, heap


def timed(driver, kind, values, rounds):
    frames, handlers = [], []
    for round in range(rounds):
        frame, handler = driver.execute_async_script(TIME_EVENT, kind, values[round % len(values)])
        frames.append(frame)
        handlers.append(handler)
    return frames, handlers


def spread(values):
    return f"{statistics.median(values):.1f} ms ({min(values):.1f} to {max(values):.1f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--drinks", type=int, nargs="+", default=[100000, 1000000])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--page", default=str(SOURCE / "build-web/drinkconv.html"))
    parser.add_argument("--work", default=str(SOURCE / "build-bench"))
    arguments = parser.parse_args()
    if not os.access(arguments.page, os.R_OK):
        sys.exit(f"{arguments.page} is missing: build it (cmake --preset web && cmake --build --preset web)")
    os.makedirs(arguments.work, exist_ok=True)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="view-timing-", dir=arguments.work)).resolve()
    driver = None
    try:
        driver = page_timing.start_browser("chromium", str(scratch), str(scratch / "profile"))
        print(page_timing.machine(driver, "chromium"), flush=True)
        page_url = pathlib.Path(arguments.page).resolve().as_uri()
        for drinks in arguments.drinks:
            database = scratch / f"database-{drinks}"
            database.mkdir()
            write_database(database, drinks)
            size = (database / "drinks1.dat").stat().st_size
            state, note, seconds, heap = listed(driver, page_url, database)
            heap_text = f", page heap {heap / 1024 / 1024:.0f} MiB" if heap else ""
            print(f"{drinks} drinks ({size / 1e6:.1f} MB of drinks1.dat): view {state} "
                  f"{seconds:.2f} s after Convert{heap_text}", flush=True)
            if note:
                print(f"  it says: {note}")
            if state == "listed":
                clicks, click_handlers = timed(driver, "click", ["Hot", "Hot"], arguments.rounds)
                keys, key_handlers = timed(driver, "input", ["g", "gi", "gin", "gi", "g", ""], arguments.rounds)
                print(f"  filter click, to the next frame: {spread(clicks)}; its handler {spread(click_handlers)}")
                print(f"  keystroke, to the next frame: {spread(keys)}; its handler {spread(key_handlers)}")
            driver.get("about:blank")
            shutil.rmtree(database)
    finally:
        page_timing.close(driver, scratch)


if __name__ == "__main__":
    main()
