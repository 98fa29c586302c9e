#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How long the page drinkconv.html takes to convert a generated database in
headless Chromium, or in WebKit's MiniBrowser, beside the native program's
wall time on the same files, and how much memory the page's worker held.

    bench/page_timing.py [--sizes 1 100 1024] [--rounds 5] [--engine chromium|webkit]
                         [--page build-web/drinkconv.html] [--drinkconv build-bench/drinkconv]
                         [--make-database build-bench/bench/make_database] [--work build-bench]

WebKit's MiniBrowser needs an X display: run the script under xvfb-run.

Sizes are MiB of drinks1.dat, made by make_database (the same bytes for the
same size). The page's time runs from the click on Convert to the moment the
page offers the report (its state leaves "running" with Save drinks.out
shown and enabled), both taken inside the page with performance.now(), so
that the driver's polling adds nothing. Each round loads the page afresh,
as a user's first conversion, and the native program runs in a folder of
its own holding copies of the two files; page and native take turns, so
that drift in the machine's speed touches both alike. A first round per
size, not counted, warms the page cache and checks that the page's saved
drinks.out is the native one, by SHA-256.

The worker's memory is what it says at the end of each run: the length of
the program's WebAssembly memory, which never shrinks and so is its peak,
and the most bytes of the inputs it had asked the page for and not yet
handed to the program (slices on their way or waiting).

Needs Debian's chromium, chromium-driver (or webkit2gtk-driver) and python3-selenium, the page
(cmake --preset web && cmake --build --preset web) and a native build of
drinkconv and make_database (see bench/run.sh). Every wait on the browser
and every child is bounded in time, and what the children write in size.
"""

import argparse
import hashlib
import os
import pathlib
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait

# The browser as the page's tests start it (web/tests/harness.py).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "web" / "tests"))
import harness  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[1]
MIB = 1024 * 1024

# A 1 GiB database converts in seconds natively and in tens of seconds in
# the page; these bounds leave room for a loaded machine, not for a hang.
RUN_SECONDS = 600           # one conversion in the page, or one download
CHILD_SECONDS = 300         # one run of the native program or of make_database
FILE_LIMIT = 5 << 30        # bytes any file a child writes may reach

# Installed into the page once it has loaded. The click is taken in the
# capture phase on the document, before the page's own handler runs; the
# end when the page's state leaves "running", in the task that leaves it.
WATCH_RUN = """
window.pageTiming = {pressed: null, ended: null, state: null, offered: false, memory: null};
document.addEventListener('click', event => {
  if (event.target.id === 'convert' && window.pageTiming.pressed === null) {
    window.pageTiming.pressed = performance.now();
  }
}, {capture: true});
// What the worker that ran the conversion says it held, in its last word
// (not the last word of the drinks view's quiet run that follows).
const post = Worker.prototype.postMessage;
Worker.prototype.postMessage = function (...message) {
  if (message[0].type === 'run' && !message[0].quiet) {
    const job = message[0].job;
    this.addEventListener('message', event => {
      if (event.data.type === 'done' && event.data.job === job) {
        window.pageTiming.memory = event.data.memory;
      }
    });
  }
  return post.apply(this, message);
};
new MutationObserver(() => {
  const timing = window.pageTiming;
  const state = document.body.dataset.state;
  if (timing.pressed === null || timing.state !== null || state === 'running') {
    return;
  }
  const save = document.getElementById('save');
  timing.ended = performance.now();
  timing.state = state;
  timing.offered = !save.hidden && !save.disabled;
}).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
"""


def limit_children():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def start_browser(engine, downloads, profile):
    """The browser as the browser tests start it, with waits as long as a run."""
    RemoteConnection.set_timeout(RUN_SECONDS)
    driver = (harness.start_chromium if engine == "chromium" else harness.start_webkit)(downloads, profile,
                                                                                        profile + ".log")
    driver.set_page_load_timeout(RUN_SECONDS)
    driver.set_script_timeout(RUN_SECONDS)
    return driver


def wait_for(driver, condition, what):
    try:
        return WebDriverWait(driver, RUN_SECONDS, poll_frequency=0.05).until(lambda _: condition())
    except TimeoutException:
        sys.exit(f"waited {RUN_SECONDS} s for {what}")


def page_run(driver, page_url, database):
    """Loads the page, chooses the two files of `database`, presses Convert
    and gives the seconds until the report is offered, and what the worker
    held."""
    driver.get(page_url)
    driver.execute_script(WATCH_RUN)
    for name in ("drinks1", "drinks2"):
        driver.find_element(By.ID, name).send_keys(str(database / f"{name}.dat"))
    convert = driver.find_element(By.ID, "convert")
    wait_for(driver, convert.is_enabled, "Convert to be enabled")
    convert.click()
    timing = wait_for(driver, lambda: driver.execute_script(
        "const timing = window.pageTiming; return timing.state === null ? null : timing"), "the run to end")
    if not timing["offered"]:
        status = driver.execute_script("return document.getElementById('status').textContent")
        sys.exit(f"the page ended in state {timing['state']} without offering the report: {status}")
    return (timing["ended"] - timing["pressed"]) / 1000, timing["memory"]


def native_run(drinkconv, folder):
    """The native program in `folder`, standard output to a file as in
    bench/run.sh: its wall time in seconds."""
    report = folder / "drinks.out"
    report.unlink(missing_ok=True)
    with open(folder / "stdout.txt", "wb") as stdout:
        start = time.perf_counter()
        result = subprocess.run([drinkconv], cwd=folder, stdout=stdout, stderr=subprocess.PIPE,
                                timeout=CHILD_SECONDS, preexec_fn=limit_children)
        seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"drinkconv failed in {folder}: {result.stderr.decode(errors='replace')}")
    return seconds


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def check_saved_report(driver, downloads, native_report):
    """Saves drinks.out through the page's button and compares it with the
    native report; also the size the summary gives. Returns a line to print."""
    for name in os.listdir(downloads):
        os.remove(downloads / name)
    driver.find_element(By.ID, "save").click()
    saved = downloads / "drinks.out"
    length = native_report.stat().st_size
    # Chromium saves under another name and renames the file once it is
    # whole; WebKit writes the file in place, so its length tells.
    wait_for(driver, lambda: os.listdir(downloads) == ["drinks.out"] and saved.stat().st_size >= length,
             "drinks.out to be saved")
    summary = driver.execute_script("return document.getElementById('status').textContent")
    told = re.search(r"\(([\d.,\u00a0\u202f ]+) bytes\)", summary)
    told_bytes = int(re.sub(r"\D", "", told.group(1))) if told else None
    if told_bytes != length:
        sys.exit(f"the summary gives {told_bytes} bytes, the native report has {length}: {summary}")
    page_digest, native_digest = sha256(saved), sha256(native_report)
    if page_digest != native_digest:
        sys.exit(f"the page's drinks.out ({page_digest}) is not the native one ({native_digest})")
    saved.unlink()
    return f"{length} bytes of report, SHA-256 {page_digest[:16]}... in both, as the summary says"


def close(driver, scratch):
    """Quits the browser, if it started, and removes the scratch folder
    whatever happened to the browser."""
    try:
        if driver:
            driver.quit()
    finally:
        # A signal to the whole process group may have ended the driver first.
        shutil.rmtree(scratch, ignore_errors=True)


def machine(driver, engine):
    with open("/proc/cpuinfo") as cpuinfo:
        model = next((line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")), "unknown")
    name = "Chromium" if engine == "chromium" else "WebKit"
    return (f"{len(os.sched_getaffinity(0))} processors ({model}), "
            f"{name} {driver.capabilities.get('browserVersion', 'unknown')}")


def mib_text(memory):
    return f"{memory['program'] / MIB:.0f} + {memory['slices'] / MIB:.0f}" if memory else "not told"


def seconds_text(seconds):
    return f"{seconds:.3f}" if seconds < 1 else f"{seconds:.2f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=float, nargs="+", default=[1, 100, 1024],
                        help="MiB of drinks1.dat (default 1 100 1024)")
    parser.add_argument("--engine", choices=("chromium", "webkit"), default="chromium")
    parser.add_argument("--rounds", type=int, default=5, help="counted rounds per size (default 5)")
    parser.add_argument("--page", default=str(SOURCE / "build-web/drinkconv.html"))
    parser.add_argument("--drinkconv", default=str(SOURCE / "build-bench/drinkconv"))
    parser.add_argument("--make-database", default=str(SOURCE / "build-bench/bench/make_database"))
    parser.add_argument("--work", default=str(SOURCE / "build-bench"),
                        help="where the databases go, on disk (default build-bench)")
    arguments = parser.parse_args()
    # A bound from outside (timeout, CI) ends the run through the cleanup
    # below: the browser quits and the databases go.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    for path, built_by in ((arguments.page, "cmake --preset web && cmake --build --preset web"),
                           (arguments.drinkconv, "bench/run.sh, or cmake --build build-bench"),
                           (arguments.make_database, "bench/run.sh, or cmake --build build-bench")):
        if not os.access(path, os.R_OK):
            sys.exit(f"{path} is missing: build it ({built_by})")
    drinkconv = os.path.abspath(arguments.drinkconv)

    os.makedirs(arguments.work, exist_ok=True)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="page-timing-", dir=arguments.work)).resolve()
    downloads = scratch / "downloads"
    downloads.mkdir()
    driver = None
    rows = []
    try:
        driver = start_browser(arguments.engine, str(downloads), str(scratch / "profile"))
        print(machine(driver, arguments.engine), flush=True)
        page_url = pathlib.Path(arguments.page).resolve().as_uri()
        for size_mib in arguments.sizes:
            size = int(size_mib * MIB)
            database = scratch / f"database-{size}"
            native = scratch / f"native-{size}"
            database.mkdir()
            native.mkdir()
            subprocess.run([arguments.make_database, str(size), str(database)], check=True,
                           timeout=CHILD_SECONDS, preexec_fn=limit_children)
            for name in ("drinks1.dat", "drinks2.dat"):
                shutil.copy(database / name, native / name)

            # The round not counted: it warms the page cache for both.
            page_run(driver, page_url, database)
            native_run(drinkconv, native)
            # The native report is the copy to compare with, never in memory.
            print(f"{size_mib:g} MiB: {check_saved_report(driver, downloads, native / 'drinks.out')}", flush=True)

            page_times, native_times, memories = [], [], []
            for round in range(arguments.rounds):
                seconds, memory = page_run(driver, page_url, database)
                page_times.append(seconds)
                memories.append(memory)
                native_times.append(native_run(drinkconv, native))
                print(f"  round {round + 1}: page {seconds_text(page_times[-1])} s, "
                      f"native {seconds_text(native_times[-1])} s, worker held {mib_text(memory)} MiB", flush=True)
            most = max(memories, key=lambda memory: memory["program"] + memory["slices"] if memory else 0)
            rows.append((size_mib, page_times, native_times, most))
            # The page's memory goes with it before the next size.
            driver.get("about:blank")
            shutil.rmtree(database)
            shutil.rmtree(native)
    finally:
        close(driver, scratch)

    print()
    print("| drinks1.dat | page, median (range), s | native, median, s | page / native "
          "| worker's memory at most (program + slices), MiB |")
    print("|---|---|---|---|---|")
    for size_mib, page_times, native_times, memory in rows:
        page, native = statistics.median(page_times), statistics.median(native_times)
        print(f"| {size_mib:g} MiB | {seconds_text(page)} ({seconds_text(min(page_times))} to "
              f"{seconds_text(max(page_times))}) | {seconds_text(native)} | {page / native:.2f} | {mib_text(memory)} |")
    print(f"\n{arguments.rounds} round{'' if arguments.rounds == 1 else 's'} per size, page and native in turns.")


if __name__ == "__main__":
    main()
