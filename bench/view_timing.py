#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How fast the drinks view lists and answers on a large database, in
headless Chromium or WebKit's MiniBrowser: the time to the first card and
to the whole index, the longest the page's main thread was held while the
drinks were indexed, the first and a later sort by name, a click on a
facet and a keystroke in the search, in the page and in drinks.html (and
how long the browser took to parse drinks.html), and how much memory the
renderer holds against the JSON's size.

    bench/view_timing.py [--drinks 100000 1000000 4000000] [--rounds 11] [--engine chromium|webkit]
                         [--page build-web/drinkconv.html] [--drinkconv build-native/drinkconv] [--work build-bench]
    bench/view_timing.py --html-only --drinks 100000 300000 1000000   # drinks.html's opening alone

Each database is written here, with codes, names and text varied by a
seeded generator (the same bytes every time). In the page it is converted
by Convert as a user would and its listing awaited, then its drinks.json
opened in a fresh page (the view's memory alone); drinks.html is written
by the native program and opened from disk. The first card is the first
drink put in the list; the index is done when the view leaves its loading
state. The main thread's longest hold is the longest gap between two
animation frames while the view loads (a task that holds the thread holds
the frames back too). A sort is timed in the page from the change of the
sort to the end of the view's busy state. A click is WebDriver's click on
the label Hot, on and off; a keystroke one key pressed in the search ("g",
"i", "n", then Backspace three times). Each is timed by the browser itself
with Event Timing (Chromium only): the longest duration of the
interaction's events (PerformanceEventTiming, from the input to the next
paint after its handlers), which the browser rounds to 8 ms and does not
report under 16 ms ("<16"). The median and range are printed. Memory is
the resident size of the browser's renderer processes (VmRSS, and VmHWM,
their peak), read from /proc after the listing, with what the peak grew
by from the resident size before (the page loaded, or a blank page before
drinks.html), and Chromium's JavaScript heap (Performance.getMetrics).

Needs Debian's chromium, chromium-driver (or webkit2gtk-driver under
xvfb-run) and python3-selenium, the page (cmake --preset web && cmake
--build --preset web) and the native program (cmake --preset native &&
cmake --build --preset native). Every wait is bounded.
"""

import argparse
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "web" / "tests"))
import page_timing  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[1]
MIB = 1024 * 1024

# Every interaction from here on, by its id: the longest duration of its
# events. Entries under the threshold (16 ms, the least allowed) are never
# reported.
WATCH_EVENTS = """
window.interactions = new Map();
new PerformanceObserver(list => {
  for (const entry of list.getEntries()) {
    if (entry.interactionId) {
      window.interactions.set(entry.interactionId,
                              Math.max(window.interactions.get(entry.interactionId) || 0, entry.duration));
    }
  }
}).observe({type: 'event', durationThreshold: 16});
"""

# Lets two frames and a quiet moment pass, so that the entries of the
# interaction before are delivered; gives the durations seen and forgets them.
TAKE_EVENTS = """
const done = arguments[arguments.length - 1];
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
  const durations = Array.from(window.interactions.values());
  window.interactions.clear();
  done(durations);
}, 200)));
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


def view_state(driver):
    return driver.execute_script("return document.getElementById('drinks-view').dataset.view")


# From the view's loading on: when the first card is put in the list, when
# the view stops loading, and the longest gap between animation frames
# meanwhile.
WATCH_LOADING = """
const view = document.getElementById('drinks-view');
window.loading = {start: null, firstCard: null, listed: null, longestGap: 0};
let last = 0;
const frame = now => {
  if (loading.listed === null) {
    loading.longestGap = Math.max(loading.longestGap, now - last);
    last = now;
    requestAnimationFrame(frame);
  }
};
new MutationObserver(() => {
  const now = performance.now();
  if (view.dataset.view === 'loading' && loading.start === null) {
    loading.start = last = now;
    requestAnimationFrame(frame);
  }
  if (loading.start !== null && loading.firstCard === null && view.querySelector('#drinks-list li')) {
    loading.firstCard = now;
  }
  if (loading.start !== null && loading.listed === null && view.dataset.view !== 'loading') {
    loading.listed = now;
  }
}).observe(view, {attributes: true, childList: true, subtree: true});
"""

# The time from a change of the sort to the end of the view's busy state.
SORT = """
const done = arguments[arguments.length - 1];
const view = document.getElementById('drinks-view');
const select = document.getElementById('drinks-sort');
const start = performance.now();
select.value = arguments[0];
select.dispatchEvent(new Event('change'));
const check = () => view.hasAttribute('aria-busy') ? setTimeout(check, 5) : done(performance.now() - start);
check();
"""


def loading_text(driver):
    page_timing.wait_for(driver, lambda: driver.execute_script("return window.loading.listed !== null"), "the index")
    loading = driver.execute_script("return window.loading")
    return (f"first card {(loading['firstCard'] - loading['start']) / 1000:.2f} s, index "
            f"{(loading['listed'] - loading['start']) / 1000:.2f} s, longest hold {loading['longestGap']:.0f} ms")


def sorts_text(driver):
    first = driver.execute_async_script(SORT, "name")
    driver.execute_async_script(SORT, "record")
    later = driver.execute_async_script(SORT, "name")
    driver.execute_async_script(SORT, "record")
    return f"sort by name first {first / 1000:.2f} s, later {later / 1000:.2f} s"


def converted(driver, page_url, database):
    """Converts the database in the page; the seconds from Convert to the
    view's listing."""
    driver.get(page_url)
    driver.execute_script(WATCH_LOADING)
    before, _ = renderers_memory(driver)
    for name in ("drinks1", "drinks2"):
        driver.find_element(By.ID, name).send_keys(str(database / f"{name}.dat"))
    convert = driver.find_element(By.ID, "convert")
    page_timing.wait_for(driver, convert.is_enabled, "Convert to be enabled")
    start = time.monotonic()
    convert.click()
    page_timing.wait_for(driver, lambda: driver.execute_script("return document.body.dataset.state") != "running"
                         and view_state(driver) not in ("empty", "loading"), "the view to list the drinks")
    return time.monotonic() - start, before


def opened_saved(driver, page_url, saved):
    """Opens a saved drinks.json in the page, the view's memory alone; the
    seconds to its listing and the renderers' resident size before."""
    driver.get(page_url)
    chooser = driver.find_element(By.ID, "open-saved")
    page_timing.wait_for(driver, chooser.is_enabled, "Open a saved drinks.json to be enabled")
    before, _ = renderers_memory(driver)
    start = time.monotonic()
    chooser.send_keys(str(saved))
    page_timing.wait_for(driver, lambda: view_state(driver) not in ("empty", "loading"), "the saved drinks' listing")
    return time.monotonic() - start, before


def opened(driver, page_url):
    """Opens drinks.html; the seconds to its listing and the renderers'
    resident size before, at a blank page."""
    driver.get("about:blank")
    before, _ = renderers_memory(driver)
    start = time.monotonic()
    driver.get(page_url)
    page_timing.wait_for(driver, lambda: view_state(driver) not in ("empty", "loading"), "drinks.html's listing")
    return time.monotonic() - start, before


def parsed_seconds(driver):
    """How long the browser took to parse the page, from its navigation to
    the end of its parsing (Navigation Timing's domInteractive): the view
    reads its drinks after that."""
    return driver.execute_script("const timing = performance.timing;"
                                 "return (timing.domInteractive - timing.navigationStart) / 1000")


def renderers_memory(driver):
    """The resident size and its peak, in bytes, of the browser's renderer
    processes: those under the driver's process whose type is renderer
    (Chromium) or that are web processes (WebKit)."""
    pids = {driver.service.process.pid}
    rss = peak = 0
    for _ in range(4):
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    status = pathlib.Path(f"/proc/{entry}/stat").read_text()
                    parent = int(status.rsplit(")", 1)[1].split()[1])
                    if parent in pids:
                        pids.add(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
    for pid in pids:
        try:
            command = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
            if b"--type=renderer" not in command and b"WebKitWebProcess" not in command:
                continue
            fields = dict(line.split(":", 1) for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines())
            rss += int(fields["VmRSS"].split()[0]) * 1024
            peak += int(fields["VmHWM"].split()[0]) * 1024
        except (OSError, KeyError, ValueError):
            pass
    return rss, peak


def memory_text(driver, json_size, before):
    """What the renderers hold, and what they grew by from `before` (their
    resident size with nothing listed yet), against the JSON's size."""
    rss, peak = renderers_memory(driver)
    heap = ""
    if driver.capabilities.get("browserName") == "chrome":
        driver.execute_cdp_cmd("Performance.enable", {})
        metrics = {metric["name"]: metric["value"] for metric in
                   driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
        heap = f"JavaScript heap {metrics.get('JSHeapUsedSize', 0) / MIB:.0f} MiB, "
    return (f"{heap}renderers {rss / MIB:.0f} MiB resident ({peak / MIB:.0f} MiB at most, "
            f"{peak / json_size:.1f} times the JSON's {json_size / MIB:.0f} MiB; grown by "
            f"{(peak - before) / json_size:.1f} times it from {before / MIB:.0f} MiB)")


def timed(driver, act, rounds):
    """The duration of each of `rounds` interactions `act(round)` makes;
    None where the browser reported none (under 16 ms)."""
    driver.execute_script(WATCH_EVENTS)
    durations = []
    for round in range(rounds):
        act(round)
        seen = driver.execute_async_script(TAKE_EVENTS)
        durations.append(max(seen) if seen else None)
    return durations


def spread(durations):
    shown = [duration if duration is not None else 0 for duration in durations]
    text = lambda value: f"{value:.0f} ms" if value >= 16 else "<16 ms"
    return f"{text(statistics.median(shown))} ({text(min(shown))} to {text(max(shown))})"


def interactions(driver, rounds):
    """Times a facet click and a keystroke, and says what they took."""
    box = driver.find_element(By.CSS_SELECTOR, '#drinks-view input[value="Hot"]')
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", box)
    clicks = timed(driver, lambda round: box.click(), rounds)
    search = driver.find_element(By.ID, "drinks-search")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", search)
    keys = ["g", "i", "n", Keys.BACKSPACE, Keys.BACKSPACE, Keys.BACKSPACE]
    strokes = timed(driver, lambda round: search.send_keys(keys[round % len(keys)]), rounds)
    print(f"  facet click {spread(clicks)}; keystroke {spread(strokes)}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--drinks", type=int, nargs="+", default=[100000, 1000000])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--engine", choices=("chromium", "webkit"), default="chromium")
    parser.add_argument("--html-only", action="store_true", help="time drinks.html's opening alone")
    parser.add_argument("--page", default=str(SOURCE / "build-web/drinkconv.html"))
    parser.add_argument("--drinkconv", default=str(SOURCE / "build-native/drinkconv"))
    parser.add_argument("--work", default=str(SOURCE / "build-bench"))
    arguments = parser.parse_args()
    for path, preset in ((arguments.page, "web"), (arguments.drinkconv, "native")):
        if not os.access(path, os.R_OK):
            sys.exit(f"{path} is missing: build it (cmake --preset {preset} && cmake --build --preset {preset})")
    os.makedirs(arguments.work, exist_ok=True)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="view-timing-", dir=arguments.work)).resolve()
    # Event Timing is Chromium's alone.
    rounds = arguments.rounds if arguments.engine == "chromium" else 0
    driver = None
    started = 0

    # A fresh browser for each measure, so that each peak of memory is its
    # own and nothing of the one before is still held.
    def fresh():
        nonlocal driver, started
        if driver is not None:
            driver.quit()
        started += 1
        driver = page_timing.start_browser(arguments.engine, str(scratch), str(scratch / f"profile-{started}"))
        driver.set_window_size(1280, 1000)
        return driver

    try:
        print(page_timing.machine(fresh(), arguments.engine), flush=True)
        page_url = pathlib.Path(arguments.page).resolve().as_uri()
        for drinks in arguments.drinks:
            database = scratch / f"database-{drinks}"
            database.mkdir()
            write_database(database, drinks)
            size = (database / "drinks1.dat").stat().st_size
            subprocess.run([arguments.drinkconv, "--format=json", str(database)], check=True, timeout=600,
                           stdout=subprocess.DEVNULL, preexec_fn=page_timing.limit_children)
            json_size = (database / "drinks.json").stat().st_size
            print(f"{drinks} drinks ({size / 1e6:.1f} MB of drinks1.dat, {json_size / 1e6:.1f} MB of JSON)", flush=True)
            if not arguments.html_only:
                seconds, before = converted(fresh(), page_url, database)
                print(f"  the page: view {view_state(driver)} {seconds:.2f} s after Convert; {loading_text(driver)}; "
                      f"{memory_text(driver, json_size, before)}", flush=True)
                print(f"  {sorts_text(driver)}", flush=True)
                if rounds:
                    interactions(driver, rounds)
                seconds, before = opened_saved(fresh(), page_url, database / "drinks.json")
                print(f"  drinks.json opened in the page: view {view_state(driver)} {seconds:.2f} s after choosing; "
                      f"{memory_text(driver, json_size, before)}", flush=True)
            subprocess.run([arguments.drinkconv, "--format=html", str(database)], check=True, timeout=600,
                           stdout=subprocess.DEVNULL, preexec_fn=page_timing.limit_children)
            html = database / "drinks.html"
            seconds, before = opened(fresh(), html.as_uri())
            print(f"  drinks.html ({html.stat().st_size / 1e6:.1f} MB): view {view_state(driver)} {seconds:.2f} s "
                  f"after opening, parsed in {parsed_seconds(driver):.2f} s; {memory_text(driver, json_size, before)}",
                  flush=True)
            if rounds and not arguments.html_only:
                interactions(driver, rounds)
            shutil.rmtree(database)
    finally:
        page_timing.close(driver, scratch)


if __name__ == "__main__":
    main()
