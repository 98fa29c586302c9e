#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page drinkconv.html in a real browser: headless Chromium through
chromium-driver, or WebKit's MiniBrowser through WebKitWebDriver (under an
X server such as xvfb-run's), loads the built page from file:// with the
browser's file-access rules as they are, and from a web server on the
loopback address. It is given databases by its file choosers or by a drop,
converts them, and the saved drinks.out, drinks.csv and drinks.json are
compared byte for byte with the command-line program's files of the same
database.

    browser_test.py --engine chromium|webkit --page build-web/drinkconv.html \
                    --drinkconv build/drinkconv --make-database build/bench/make_database \
                    [--screenshot FILE]

Every wait on the browser is bounded, and so is every run of the native
program and of the web server, in time and in the size of what it writes.
"""

import argparse
import ctypes
import os
import pathlib
import re
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options as WebKitGTKOptions

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
ARGUMENTS = None

WAIT_SECONDS = 60           # for any one thing the page is to do
NATIVE_SECONDS = 60         # for one run of the command-line program
NATIVE_FILE_LIMIT = 1 << 30  # bytes any file it writes may reach
LARGE_DATABASE = 4 * 1024 * 1024


MINIBROWSER_GLOB = "/usr/lib/*/webkit2gtk-4.*/MiniBrowser"


def start_chromium(downloads, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 "--window-size=1000,1100"):
        options.add_argument(flag)
    # Chromium's sandbox cannot start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def start_webkit(downloads, profile):
    browsers = sorted(pathlib.Path("/").glob(MINIBROWSER_GLOB.lstrip("/")))
    if not browsers:
        sys.exit(f"no MiniBrowser at {MINIBROWSER_GLOB} (Debian: apt-get install webkit2gtk-driver)")
    # MiniBrowser saves a download into the user's download folder, and
    # keeps its caches and data under the user's own folders: all of them
    # go into the test's scratch directory.
    for variable in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
        os.environ[variable] = os.path.join(profile, variable.lower())
        os.makedirs(os.environ[variable])
    pathlib.Path(os.environ["XDG_CONFIG_HOME"], "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    options = WebKitGTKOptions()
    options.binary_location = str(browsers[-1])
    options.add_argument("--automation")
    # Selenium 4.8 starts this driver from its path alone.
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)


def start_browser(engine, downloads, profile):
    # Every command to the driver, and so every step of a test, is bounded.
    RemoteConnection.set_timeout(WAIT_SECONDS)
    driver = (start_chromium if engine == "chromium" else start_webkit)(downloads, profile)
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    return driver


def end_with_this_process():
    """Run in a child before it starts: the child is killed when the test
    runner ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, 9)


class WebServer:
    """Python's own static file server on a free port of the loopback
    address, serving one directory; every request it gets is in its log."""

    def __init__(self, directory, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", directory],
            stdout=subprocess.PIPE, stderr=self.log, preexec_fn=end_with_this_process)
        ready, _, _ = select.select([self.process.stdout], [], [], WAIT_SECONDS)
        line = self.process.stdout.readline().decode() if ready else ""
        port = re.search(r" port (\d+) ", line)
        if not port:
            self.stop()
            sys.exit(f"the web server did not start: {line!r}")
        self.url = f"http://127.0.0.1:{port.group(1)}/"

    def requests(self):
        """The request lines the server has logged so far."""
        self.log.flush()
        return re.findall(r'"([A-Z]+ \S+) HTTP/[0-9.]+"', pathlib.Path(self.log_path).read_text())

    def stop(self):
        self.process.kill()
        self.process.wait(timeout=WAIT_SECONDS)
        self.process.stdout.close()
        self.log.close()


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (NATIVE_FILE_LIMIT, NATIVE_FILE_LIMIT))


def run_native(directory, *options, output="drinks.out"):
    """The command-line program on the database in `directory`, given
    `options`: the file `output` it wrote, standard output, messages and
    exit status."""
    result = subprocess.run([ARGUMENTS.drinkconv, *options], cwd=directory, capture_output=True,
                            timeout=NATIVE_SECONDS, preexec_fn=limit_file_size)
    output_path = pathlib.Path(directory, output)
    written = output_path.read_bytes() if output_path.exists() else None
    return written, result.stdout, result.stderr.decode().splitlines(), result.returncode


def decoded(report, code_page):
    """What the page is to show for `report`: one character per byte, CR LF
    as a line break. Windows-1252 leaves five bytes undefined; the page
    shows them as the control characters of the same number."""
    def character(byte):
        try:
            return bytes([byte]).decode(code_page)
        except UnicodeDecodeError:
            return chr(byte)
    return "".join(character(byte) for byte in report).replace("\r\n", "\n")


# The page's code pages, by the program's names for them, and Python's
# codecs for the same.
CODECS = {"437": "cp437", "850": "cp850", "1252": "cp1252", "latin1": "latin-1"}


def shown_console(stdout):
    """What the page is to show of the program's standard output: CR LF as
    a line break, and without the empty line it begins with."""
    text = stdout.decode("ascii").replace("\r\n", "\n")
    return text[1:] if text.startswith("\n") else text


SESSION = None


class Session:
    """A browser, a scratch directory its downloads go to, and a web server
    serving a copy of the page."""

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="drinkconv-browser-")
        self.downloads = os.path.join(self.scratch, "downloads")
        os.mkdir(self.downloads)
        served = os.path.join(self.scratch, "served")
        os.mkdir(served)
        shutil.copy(ARGUMENTS.page, os.path.join(served, "drinkconv.html"))
        self.file_url = pathlib.Path(ARGUMENTS.page).resolve().as_uri()
        self.server = WebServer(served, os.path.join(self.scratch, "server.log"))
        self.served_url = self.server.url + "drinkconv.html"
        self.driver = None
        self.browsers_started = 0
        try:
            self.start_browser()
        except BaseException:
            self.server.stop()
            raise

    def start_browser(self):
        """A browser of its own profile, in place of the one before."""
        if self.driver:
            self.driver.quit()
            self.driver = None
        # Now and then, with a fresh browser for every test, MiniBrowser
        # cannot reach the virtual display at its start and the driver's
        # session never opens; that is the machine's hiccup, not the page's,
        # so a start is tried once more, in a profile of its own.
        for attempt in range(2):
            self.browsers_started += 1
            profile = os.path.join(self.scratch, f"profile-{self.browsers_started}")
            try:
                self.driver = start_browser(ARGUMENTS.engine, self.downloads, profile)
                break
            except Exception as error:
                if attempt == 1:
                    raise
                print(f"the browser did not start ({type(error).__name__}); starting it again", file=sys.stderr)
        self.browser_used = False

    def end(self):
        try:
            if self.driver:
                self.driver.quit()
        finally:
            self.server.stop()
            shutil.rmtree(self.scratch, ignore_errors=True)


def setUpModule():
    global SESSION
    SESSION = Session()


def tearDownModule():
    SESSION.end()


# Installed into the page once it has loaded: WebKit's driver has no
# browser log, so the page's uncaught faults and any request its policy
# refused are collected here in every engine.
COLLECT_FAULTS = """
window.faultsSeen = [];
window.addEventListener('error', event => window.faultsSeen.push('error: ' + event.message));
window.addEventListener('unhandledrejection', event => window.faultsSeen.push('rejection: ' + event.reason));
document.addEventListener('securitypolicyviolation',
                          event => window.faultsSeen.push('refused: ' + event.blockedURI));
"""

# Also installed after loading: every run the page hands its worker (a
# conversion or an export; not a decoding of the shown report) is counted,
# and while window.heldRuns is an array a run is kept there instead of
# reaching the worker, so that a test can act on the page in the middle of
# a run as long as it needs.
WATCH_RUNS = """
window.runsPosted = 0;
window.heldRuns = null;
const post = Worker.prototype.postMessage;
Worker.prototype.postMessage = function (...run) {
  if (run[0].type !== 'run') {
    return post.apply(this, run);
  }
  window.runsPosted += 1;
  if (window.heldRuns) {
    window.heldRuns.push([this, run]);
  } else {
    post.apply(this, run);
  }
};
window.releaseRuns = () => {
  const held = window.heldRuns;
  window.heldRuns = null;
  for (const [worker, run] of held) post.apply(worker, run);
};
"""


class PageTestCase(unittest.TestCase):
    """The page from file://, fresh for every test."""

    def page_url(self):
        return SESSION.file_url

    def setUp(self):
        # MiniBrowser adds a row to a downloads bar in its window for every
        # download it makes and never closes the bar, and each row is taken
        # from the height of the page's view: after a few dozen saves the
        # view is a pixel tall, and WebKit no longer scrolls a box in it from
        # the keyboard. So every WebKit test has a browser of its own, that
        # has saved nothing before it. Chromium shows no such bar.
        if ARGUMENTS.engine == "webkit" and SESSION.browser_used:
            SESSION.start_browser()
        SESSION.browser_used = True
        self.driver = SESSION.driver
        self.downloads = SESSION.downloads
        self.driver.set_window_size(1000, 1100)
        self.open_page()
        self.work = tempfile.mkdtemp(dir=SESSION.scratch)
        self.clear_downloads()

    def tearDown(self):
        self.assertEqual(self.driver.execute_script("return window.faultsSeen"), [])
        # Chromium's log has the worker's faults too, and what happened
        # before the collector was in place.
        if ARGUMENTS.engine == "chromium":
            errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
            self.assertEqual(errors, [])

    # What the tests do to the page.

    def only_in_chromium(self, reason):
        """For what WebKit's driver cannot do; the reason says what is
        checked in its place, if anything."""
        if ARGUMENTS.engine != "chromium":
            self.skipTest(reason)

    def open_page(self):
        self.driver.get(self.page_url())
        self.driver.execute_script(COLLECT_FAULTS + WATCH_RUNS)

    def element(self, id):
        return self.driver.find_element(By.ID, id)

    def wait_for(self, condition, what):
        try:
            return WebDriverWait(self.driver, WAIT_SECONDS, poll_frequency=0.05).until(lambda driver: condition())
        except TimeoutException:
            self.fail(f"waited {WAIT_SECONDS} s for {what}")

    def text_of(self, id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", id)

    def choose(self, id, path):
        self.element(id).send_keys(str(path))

    def database(self, drinks1, drinks2, name1="drinks1.dat", name2="drinks2.dat"):
        """A directory holding the two inputs under the names given."""
        directory = tempfile.mkdtemp(dir=self.work)
        pathlib.Path(directory, name1).write_bytes(drinks1)
        pathlib.Path(directory, name2).write_bytes(drinks2)
        return pathlib.Path(directory)

    def drop(self, *paths):
        """Drops files on the page as a file manager would."""
        self.driver.execute_script(
            "const input = document.createElement('input');"
            "input.type = 'file'; input.multiple = true; input.id = 'dropped-by-test';"
            "input.style.display = 'none'; document.body.append(input);")
        self.element("dropped-by-test").send_keys("\n".join(str(path) for path in paths))
        self.driver.execute_script(
            "const input = document.getElementById('dropped-by-test');"
            "const transfer = new DataTransfer();"
            "for (const file of input.files) transfer.items.add(file);"
            "input.remove();"
            "document.body.dispatchEvent(new DragEvent('dragover', {bubbles: true, dataTransfer: transfer}));"
            "document.body.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));")

    def state(self):
        return self.driver.execute_script("return document.body.dataset.state")

    def focused(self):
        """The id of the element that has the focus, or its tag name."""
        return self.driver.execute_script(
            "const focused = document.activeElement; return focused.id || focused.tagName.toLowerCase()")

    def shown(self, id):
        return self.element(id).is_displayed()

    def runs_posted(self):
        return self.driver.execute_script("return window.runsPosted")

    def hold_runs(self):
        self.driver.execute_script("window.heldRuns = []")

    def start_held_run(self, button="convert"):
        """Presses `button` (Convert, or a Save that makes an export) and
        waits until the run is held on its way to the worker: the page is
        running, and stays so until release_runs()."""
        posted = self.runs_posted()
        self.hold_runs()
        self.element(button).send_keys(Keys.SPACE)
        self.wait_for(lambda: self.runs_posted() == posted + 1, "the run to be handed to the worker")
        self.assertEqual(self.state(), "running")

    def press_in(self, id, key):
        """Gives the element the focus, as Tab would, and presses `key`."""
        self.driver.execute_script("document.getElementById(arguments[0]).focus()", id)
        self.assertEqual(self.focused(), id)
        # The keyboard scrolls a box that is in a view that can hold it: a
        # view squeezed by the browser's own bars (MiniBrowser's downloads)
        # would fail the scrolling for another reason than the page's.
        self.assertTrue(self.driver.execute_script(
            "const box = document.getElementById(arguments[0]).getBoundingClientRect();"
            "return box.height > 0 && box.height <= innerHeight && box.top < innerHeight && box.bottom > 0", id),
            f"{id} is not in a page's view of {self.driver.execute_script('return innerHeight')} pixels that holds it")
        actions = ActionChains(self.driver)
        if ARGUMENTS.engine == "webkit":
            # WebKit now and then lets a key that follows a focus given by
            # script go by without scrolling the box; a click on it, as a
            # user's before the keys, makes it the box the keys scroll.
            actions.click(self.element(id))
        actions.send_keys(key).perform()

    def release_runs(self):
        self.driver.execute_script("window.releaseRuns()")

    def number(self, value):
        """`value` grouped as the page is to group it, in the browser's locale."""
        return self.driver.execute_script("return new Intl.NumberFormat().format(arguments[0])", value)

    def large_database(self):
        directory = pathlib.Path(self.work, "generated")
        directory.mkdir()
        subprocess.run([ARGUMENTS.make_database, str(LARGE_DATABASE), str(directory)], check=True,
                       timeout=NATIVE_SECONDS, preexec_fn=limit_file_size)
        return directory

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def convert(self):
        """Presses Convert from the keyboard and waits for the run's end."""
        button = self.element("convert")
        self.wait_for(button.is_enabled, "Convert to be enabled")
        button.send_keys(Keys.SPACE)
        self.wait_for(lambda: self.state() != "running", "the run to end")

    def saved_report(self, length):
        """Saves drinks.out through the page's button, as a user would, and
        gives the bytes that arrived, once `length` of them have."""
        return self.saved("save", "drinks.out", length)

    def saved(self, button, name, length):
        """Presses Save `button`, as a user would, and gives the bytes of
        `name` that arrived, once `length` of them have. An export is a run
        of its own; it has ended by then."""
        save = self.element(button)
        self.assertTrue(save.is_displayed())
        save.click()
        self.wait_for(lambda: self.state() != "running", f"the run that makes {name} to end")
        # Chromium saves into a file of another name and renames it once it
        # is whole; WebKit writes the file in place, so its length tells.
        path = pathlib.Path(self.downloads, name)
        self.wait_for(lambda: os.listdir(self.downloads) == [name] and path.stat().st_size >= length,
                      f"{name} to be saved, {length} bytes")
        return path.read_bytes()

    def show_report_as(self, code_page):
        """Chooses `code_page` to show the report in, and gives the report's
        text once the page has it decoded."""
        # As a user could: never while an export holds the choice.
        self.assertTrue(self.element("codepage").is_enabled())
        self.driver.execute_script(
            "const select = document.getElementById('codepage'); select.value = arguments[0];"
            "select.dispatchEvent(new Event('change'));", code_page)
        self.assertEqual(self.driver.execute_script("return document.getElementById('codepage').value"), code_page)
        self.wait_for(lambda: self.driver.execute_script(
            "return !document.getElementById('report').hasAttribute('aria-busy')"), "the report to be decoded")
        return self.text_of("report")

    def choose_delimiter(self, delimiter):
        """Chooses what separates the fields of drinks.csv, as a user could:
        never while an export holds the choice."""
        self.assertTrue(self.element("delimiter").is_displayed() and self.element("delimiter").is_enabled())
        self.driver.execute_script(
            "const select = document.getElementById('delimiter'); select.value = arguments[0];"
            "select.dispatchEvent(new Event('change'));", delimiter)
        self.assertEqual(self.driver.execute_script("return document.getElementById('delimiter').value"), delimiter)

    def assert_exports_like_the_program(self, directory, export, code_page, delimiter="comma"):
        """Saves drinks.`export` from the page, the report having been shown
        in `code_page` (and drinks.csv's fields separated by `delimiter`),
        and compares it and what the page says with the command-line
        program's run with the same choices."""
        native_directory = self.database((directory / "drinks1.dat").read_bytes(),
                                         (directory / "drinks2.dat").read_bytes())
        name = f"drinks.{export}"
        options = [f"--delimiter={delimiter}"] if export == "csv" else []
        written, stdout, messages, status = run_native(native_directory, f"--format={export}",
                                                       f"--code-page={code_page}", *options, output=name)
        self.assertEqual(status, 0, messages)
        self.show_report_as(code_page)
        if export == "csv":
            self.choose_delimiter(delimiter)
            self.assertIn(f"drinks.csv separates its fields by {delimiter}s.", self.text_of("export-note"))
        self.clear_downloads()
        self.assertEqual(self.saved(f"save-{export}", name, len(written)), written)
        self.assertEqual(self.state(), "warned" if messages else "converted")
        self.assertEqual(self.focused(), f"save-{export}")
        self.assertEqual(self.text_of("console"), shown_console(stdout))
        self.assertEqual(self.text_of("messages"), "\n".join(messages))
        self.assert_summary_tells(stdout.count(b"."), len(written), messages, name)

    def assert_converts_like_the_program(self, directory, name1="drinks1.dat", name2="drinks2.dat"):
        native_directory = self.database((directory / name1).read_bytes(), (directory / name2).read_bytes())
        report, stdout, messages, status = run_native(native_directory)
        self.assertEqual(status, 0, messages)
        # Before Save is pressed, which would take the focus anyway.
        self.assertEqual(self.focused(), "save")
        self.assertEqual(self.saved_report(len(report)), report)
        self.assertEqual(self.text_of("console"), shown_console(stdout))
        self.assertEqual(self.text_of("messages"), "\n".join(messages))
        self.assert_summary_tells(stdout.count(b"."), len(report), messages)
        return report

    def assert_summary_tells(self, drinks, size, warnings, name="drinks.out"):
        """The summary gives the number of drinks, the size of the file
        `name`, how many warnings there are and how many records were not
        converted, each number grouped in the reader's locale."""
        summary = self.text_of("status")
        self.assertTrue(summary.startswith(f"Converted {self.number(drinks)} drink{'' if drinks == 1 else 's'}: "
                                           f"{name} holds "), summary)
        self.assertIn(f"{self.number(size)} bytes", summary)
        if size >= 1024 * 1024:
            self.assertIn("\u00a0MiB (", summary)
        if warnings:
            self.assertIn(f"{self.number(len(warnings))} warning{'' if len(warnings) == 1 else 's'}, "
                          "each on its line below.", summary)
        else:
            self.assertIn("No warnings.", summary)
        left = [int(found.group(1)) for found in
                (re.search(r"ended before drinks1\.dat: (\d+) records? not converted", warning) for warning in warnings)
                if found]
        for count in left:
            self.assertIn(f"{self.number(count)} record{'' if count == 1 else 's'} of drinks1.dat "
                          f"{'was' if count == 1 else 'were'} not converted.", summary)
        if not left:
            self.assertNotIn("not converted", summary)



class ConversionCases:
    """Databases converted as the program converts them: the page from
    file:// and from a web server, in each engine."""

    def test_sample_converts_to_the_expected_report(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.assertFalse(self.element("convert").is_enabled())
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.assertEqual(self.text_of("console"), "Drink data converter" + "." * 24)
        self.assertEqual(self.text_of("messages"), "")
        expected = (EXAMPLES / "expected.out").read_bytes()
        self.assertEqual(self.text_of("report"), decoded(expected, "cp437"))
        if ARGUMENTS.screenshot and self.page_url() == SESSION.file_url:
            self.driver.save_screenshot(ARGUMENTS.screenshot)
        self.assertEqual(self.focused(), "save")
        self.assertEqual(self.text_of("status"),
                         f"Converted 24 drinks: drinks.out holds 4.4\u00a0KiB ({self.number(4507)} bytes). No warnings.")
        self.assertEqual(self.saved_report(len(expected)), expected)

    def test_warnings_are_the_programs_own_and_the_summary_counts_them(self):
        cases = (
            # drinks2 runs out after one line: record 2 has no line, record 3 is left.
            (b"A 21 13  3451234 x\r\nB 21 13  3451234 y\r\nC 21 13", b"Shake well.\r\n", 2),
            # drinks1 ends inside the codes of its only record.
            (b"Margarita 21 13", b"Shake well.\r\n", 1),
            # 1,234 records and one line: 1,232 of them left over, a number to group.
            (b"A 21 13  3451234 x\r\n" * 1234, b"Shake well.\r\n", 2),
        )
        for drinks1, drinks2, warnings in cases:
            with self.subTest(drinks1=drinks1):
                self.open_page()
                directory = self.database(drinks1, drinks2)
                self.choose("drinks1", directory / "drinks1.dat")
                self.choose("drinks2", directory / "drinks2.dat")
                self.convert()
                self.assertEqual(len(self.text_of("messages").splitlines()), warnings)
                self.assertEqual(self.state(), "warned")
                self.clear_downloads()
                self.assert_converts_like_the_program(directory)
                # An export of the same database warns as the program does.
                self.assert_exports_like_the_program(directory, "csv", "437")

    def every_byte_database(self):
        every_byte = bytes(range(256))
        drinks1 = b"Name " + every_byte.replace(b"\x1a", b"") + b"21 13  3451234 rest " + every_byte + b"\r\n"
        return self.database(drinks1, b"notes " + every_byte.replace(b"\x1a", b"").replace(b"\n", b"") + b"\r\n")

    def test_every_byte_value_arrives_unchanged_and_shows_in_each_code_page(self):
        directory = self.every_byte_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        report = self.assert_converts_like_the_program(directory)
        # Python's codecs, but for the five bytes Windows-1252 leaves
        # undefined (see decoded()); the program's tables are its own.
        # Each away from the default and back.
        for code_page in ("850", "1252", "latin1", "437"):
            with self.subTest(code_page=code_page):
                self.assertEqual(self.show_report_as(code_page), decoded(report, CODECS[code_page]))

    def test_saved_exports_are_the_programs_own_in_each_code_page(self):
        for database, exports in (
            ("the sample", (("csv", "437"), ("json", "437"))),
            # Every byte value in every code page: the decoding, the CSV
            # quoting and the JSON escapes of all of them.
            ("every byte value", (("csv", "850"), ("json", "850"), ("csv", "1252"), ("json", "1252"),
                                  ("csv", "latin1"), ("json", "latin1"), ("csv", "437"), ("json", "437"))),
        ):
            with self.subTest(database=database):
                self.open_page()
                directory = EXAMPLES if database == "the sample" else self.every_byte_database()
                self.choose("drinks1", directory / "drinks1.dat")
                self.choose("drinks2", directory / "drinks2.dat")
                self.convert()
                self.clear_downloads()
                report = self.assert_converts_like_the_program(directory)
                for export, code_page in exports:
                    with self.subTest(export=export, code_page=code_page):
                        self.assert_exports_like_the_program(directory, export, code_page)
                        # The report stays, as the code page shows it.
                        self.assertEqual(self.text_of("report"), decoded(report, CODECS[code_page]))
                        self.assertTrue(self.shown("save"))

    def test_saved_csv_is_the_programs_own_with_each_delimiter(self):
        # Fields that hold each delimiter, a quote, and the start of a
        # formula, which the CSV marks as text.
        directory = self.database(b"Gin;Tonic\t21 13  3451234 a,b;c\td \"q\"\r\n=NOW() 2", b"-x\ty;z,w\r\n@A\r\n")
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        for delimiter in ("semicolon", "tab", "comma"):
            with self.subTest(delimiter=delimiter):
                self.assert_exports_like_the_program(directory, "csv", "437", delimiter)
        # The delimiter is CSV's alone: JSON is the same whichever is chosen.
        self.choose_delimiter("tab")
        self.assert_exports_like_the_program(directory, "json", "437")

    def test_a_database_of_a_few_megabytes_converts_like_the_program(self):
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        # Every state the progress bar passes through is noted as it happens.
        self.driver.execute_script(
            "window.progressSeen = [];"
            "const bar = document.getElementById('progress');"
            "const box = document.getElementById('progress-box');"
            "new MutationObserver(() => { if (!box.hidden) window.progressSeen.push(bar.value); })"
            "  .observe(bar, {attributes: true});")
        self.convert()
        seen = self.driver.execute_script("return window.progressSeen")
        self.assertTrue(seen, "the progress bar never showed")
        self.assertEqual(seen, sorted(seen))
        self.assertEqual(seen[-1], 1)
        report = self.assert_converts_like_the_program(directory)
        self.assertGreater(len(report), LARGE_DATABASE)
        # Only the beginning is shown; the saved file is whole.
        self.assertTrue(self.element("report-note").is_displayed())
        # The console has tens of thousands of dots, wrapped in a box that
        # scrolls down, never sideways: it is at its end after the run, and
        # the keyboard takes it back.
        self.assertEqual(self.driver.execute_script(
            "const view = document.getElementById('console');"
            "return [view.scrollWidth === view.clientWidth, view.scrollTop > 0]"), [True, True])
        self.press_in("console", Keys.HOME)
        self.wait_for(lambda: self.driver.execute_script("return document.getElementById('console').scrollTop") == 0,
                      "the console to scroll back to its start")



class ConvertsFromDisk(ConversionCases, PageTestCase):
    pass


class ConvertsFromServer(ConversionCases, PageTestCase):
    def page_url(self):
        return SESSION.served_url

    def tearDown(self):
        super().tearDown()
        # The page itself, and nothing else, ever.
        self.assertEqual(set(SESSION.server.requests()), {"GET /drinkconv.html"})


class PageBehaviour(PageTestCase):
    """What a user does with the page besides converting, from file://."""

    def expected_report(self):
        return (EXAMPLES / "expected.out").read_bytes()

    def assert_converts_the_sample(self):
        self.convert()
        self.assertEqual(self.text_of("messages"), "")
        self.clear_downloads()
        expected = self.expected_report()
        self.assertEqual(self.saved_report(len(expected)), expected)

    def test_choosing_one_file_then_the_other_runs_nothing_until_convert(self):
        for first, second in (("drinks1", "drinks2"), ("drinks2", "drinks1")):
            with self.subTest(first=first):
                self.open_page()
                self.choose(first, EXAMPLES / f"{first}.dat")
                # A neutral line says what is still wanted; nothing has run.
                self.assertEqual(self.text_of("hint"), f"Now choose {second}.dat.")
                self.assertEqual(self.state(), "idle")
                self.assertFalse(self.element("convert").is_enabled())
                self.assertTrue(self.element(second).is_enabled())
                self.choose(second, EXAMPLES / f"{second}.dat")
                self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
                self.assert_converts_the_sample()
                self.assertEqual(self.text_of("status")[:len("Converted 24 drinks")], "Converted 24 drinks")
                # A page that had run on the first file alone has handed
                # its worker two runs by now.
                self.assertEqual(self.runs_posted(), 1)

    def test_choices_and_drops_made_during_a_run_are_kept_for_the_next(self):
        # A first run on a pair that does not line up, held mid-way.
        directory = self.database(b"A 21 13  3451234 x\r\nB 21 13  3451234 y\r\n", b"Shake well.\r\n")
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.start_held_run()
        self.assertEqual(self.focused(), "cancel")
        # The sample, one file chosen and one dropped under a copy's name.
        self.assertTrue(self.element("drinks1").is_enabled())
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        copies = self.database(b"", (EXAMPLES / "drinks2.dat").read_bytes(), "unused", "drinks2 (1).dat")
        self.drop(copies / "drinks2 (1).dat")
        self.assertEqual(self.text_of("hint"), "Your new choice is kept: press Convert once this run is over.")
        self.assertFalse(self.element("convert").is_enabled())
        self.release_runs()
        self.wait_for(lambda: self.state() == "warned", "the first run to end with its warnings")
        self.assertTrue(self.text_of("status").startswith("Converted 2 drinks: "), self.text_of("status"))
        self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
        self.assertEqual(self.driver.execute_script(
            "return ['drinks1', 'drinks2'].map(id => document.getElementById(id).files[0].name)"),
            ["drinks1.dat", "drinks2 (1).dat"])
        self.assert_converts_the_sample()

    def test_dropped_files_are_taken_by_name_with_the_decorations_of_copies(self):
        for name1, name2 in (("drinks1.dat", "drinks2.dat"), ("DRINKS1.DAT", "Drinks2.Dat"),
                             ("drinks1 (1).dat", "drinks2 (12).dat"), ("Copy of DRINKS1.DAT", "copy of drinks2.dat"),
                             ("drinks1-2.dat", "Drinks2-10.DAT"), ("drinks1 - Copy.dat", "drinks2_3.dat")):
            with self.subTest(names=(name1, name2)):
                self.open_page()
                directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(),
                                          (EXAMPLES / "drinks2.dat").read_bytes(), name1, name2)
                # The second file first: the page must go by name, not by order.
                self.drop(directory / name2, directory / name1)
                self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
                # The program opens drinks1.dat and drinks2.dat, and would
                # say so if either were missing.
                self.assert_converts_the_sample()

    def test_a_drop_that_cannot_be_taken_says_why(self):
        cases = (
            (("notes.txt",), "Not taken: notes.txt (the page takes drinks1.dat and drinks2.dat, or copies of them)."),
            (("drinks12.dat", "drinks3.dat"), "Not taken: drinks12.dat (the page takes drinks1.dat and drinks2.dat, "
                                              "or copies of them); drinks3.dat (the page takes drinks1.dat and "
                                              "drinks2.dat, or copies of them)."),
            (("drinks1.dat", "drinks1 (1).dat"),
             "Not taken: drinks1 (1).dat (drinks1.dat was dropped as drinks1.dat too). Now choose drinks2.dat."),
        )
        for names, hint in cases:
            with self.subTest(names=names):
                self.open_page()
                directory = pathlib.Path(tempfile.mkdtemp(dir=self.work))
                for name in names:
                    (directory / name).write_bytes(b"x\r\n")
                self.drop(*(directory / name for name in names))
                self.assertEqual(self.text_of("hint"), hint)
                self.assertEqual(self.state(), "idle")

    def test_cancel_stops_the_run_and_offers_no_report(self):
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.start_held_run()
        self.assertTrue(self.shown("progress"))
        cancel = self.element("cancel")
        self.assertEqual(self.focused(), "cancel")
        cancel.send_keys(Keys.SPACE)
        self.assertEqual(self.state(), "stopped")
        self.assertEqual(self.text_of("status"), "Stopped: no report was made. Press Convert to start again.")
        self.assertEqual(self.focused(), "status")
        for id in ("save", "save-csv", "save-json", "cancel", "report", "progress"):
            self.assertFalse(self.shown(id), id)
        # The stopped run's worker is gone: handing it the run now does
        # nothing, and a fresh worker takes the next run.
        self.release_runs()
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.assert_converts_the_sample()
        self.assertEqual(self.text_of("console"), "Drink data converter" + "." * 24)

    def open_page_in_locale(self, locale):
        """The page afresh, in a browser whose own locale is `locale` (as
        de-DE), which is what Intl.NumberFormat uses when it is given none."""
        if ARGUMENTS.engine == "chromium":
            self.driver.execute_cdp_cmd("Emulation.setLocaleOverride", {"locale": locale})
            self.addCleanup(self.driver.execute_cdp_cmd, "Emulation.setLocaleOverride", {})
        else:
            # WebKit takes the locale of its process, which the C library
            # must have: one compiled into the session's scratch directory
            # (localedef, from Debian's locales), and a fresh browser.
            name = locale.replace("-", "_") + ".UTF-8"
            locales = os.path.join(SESSION.scratch, "locales")
            if not os.path.isdir(os.path.join(locales, name)):
                os.makedirs(locales, exist_ok=True)
                subprocess.run(["localedef", "-i", locale.replace("-", "_"), "-f", "UTF-8",
                                os.path.join(locales, name)], capture_output=True, timeout=NATIVE_SECONDS)
                self.assertTrue(os.path.isdir(os.path.join(locales, name)), f"localedef made no {name}")
            saved = {key: os.environ.get(key) for key in ("LOCPATH", "LC_ALL")}
            os.environ.update({"LOCPATH": locales, "LC_ALL": name})
            try:
                SESSION.start_browser()
            finally:
                for key, value in saved.items():
                    if value is None:
                        os.environ.pop(key, None)
                    else:
                        os.environ[key] = value
            SESSION.browser_used = True
            self.driver = SESSION.driver
            self.driver.set_window_size(1000, 1100)
        self.open_page()
        self.assertEqual(self.driver.execute_script("return new Intl.NumberFormat().resolvedOptions().locale"),
                         locale)

    def test_csv_delimiter_follows_the_readers_locale(self):
        # The page's rule, on locales the test names: a decimal comma
        # gives semicolons.
        self.assertEqual(self.driver.execute_script(
            "return ['de-DE', 'fr-FR', 'es-ES', 'it-IT', 'nl-NL', 'en-US', 'en-GB', 'ja-JP']"
            "  .map(locale => delimiterForLocale(new Intl.NumberFormat(locale)))"),
            ["semicolon"] * 5 + ["comma"] * 3)
        # A page in the reader's own locale starts with its delimiter, and
        # the saved drinks.csv and the note have it.
        for locale, delimiter in (("de-DE", "semicolon"), ("fr-FR", "semicolon"), ("en-US", "comma")):
            with self.subTest(locale=locale):
                self.open_page_in_locale(locale)
                self.assertEqual(self.element("delimiter").get_attribute("value"), delimiter)
                self.choose("drinks1", EXAMPLES / "drinks1.dat")
                self.choose("drinks2", EXAMPLES / "drinks2.dat")
                self.convert()
                self.assertIn(f"drinks.csv separates its fields by {delimiter}s.", self.text_of("export-note"))
                expected = self.native_export(EXAMPLES, "csv", delimiter=delimiter)
                self.clear_downloads()
                self.assertEqual(self.saved("save-csv", "drinks.csv", len(expected)), expected)

    def native_export(self, directory, export, code_page="437", delimiter=None):
        """The program's export of the database in `directory`, made in a
        copy of it."""
        copy = self.database((directory / "drinks1.dat").read_bytes(), (directory / "drinks2.dat").read_bytes())
        options = [f"--delimiter={delimiter}"] if delimiter else []
        written, _, messages, status = run_native(copy, f"--format={export}", f"--code-page={code_page}", *options,
                                                  output=f"drinks.{export}")
        self.assertEqual((status, messages), (0, []))
        return written

    def test_an_export_is_of_the_database_the_report_came_from(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        report = self.text_of("report")
        # Another database chosen, not converted: the exports stay the
        # sample's, as the report and the summary do.
        other = self.database(b"Other 21 13  3451234 x\r\n", b"Stir.\r\n")
        self.choose("drinks1", other / "drinks1.dat")
        self.choose("drinks2", other / "drinks2.dat")
        self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
        for export in ("csv", "json"):
            with self.subTest(export=export):
                expected = self.native_export(EXAMPLES, export)
                self.clear_downloads()
                self.assertEqual(self.saved(f"save-{export}", f"drinks.{export}", len(expected)), expected)
                self.assertEqual(self.text_of("report"), report)
                self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
        self.assertEqual(self.runs_posted(), 3)

    def test_cancel_during_an_export_keeps_the_report_and_the_next_export_is_made(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.show_report_as("850")
        self.start_held_run("save-csv")
        self.assertEqual(self.text_of("status"), "Making drinks.csv…")
        self.assertEqual(self.focused(), "cancel")
        # No second run can start meanwhile, and the code page and the
        # delimiter the export is made with, which the note names, cannot
        # change under it.
        for id in ("convert", "save", "save-csv", "save-json", "codepage", "delimiter"):
            self.assertFalse(self.element(id).is_enabled(), id)
        self.assertIn("decoded from DOS code page 850 (Europe)", self.text_of("export-note"))
        self.element("cancel").send_keys(Keys.SPACE)
        self.assertEqual(self.state(), "stopped")
        self.assertEqual(self.text_of("status"), "Stopped: drinks.csv was not made.")
        self.assertEqual(self.focused(), "status")
        self.assertFalse(self.shown("cancel"))
        self.assertEqual(self.text_of("report"), decoded(self.expected_report(), "cp850"))
        for id in ("save", "save-csv", "save-json", "codepage", "delimiter"):
            self.assertTrue(self.shown(id) and self.element(id).is_enabled(), id)
        # The ended worker takes nothing more; a fresh one decodes and exports.
        self.release_runs()
        self.assertEqual(self.show_report_as("1252"), decoded(self.expected_report(), "cp1252"))
        expected = self.native_export(EXAMPLES, "json", "1252")
        self.assertEqual(self.saved("save-json", "drinks.json", len(expected)), expected)
        self.assertEqual(os.listdir(self.downloads), ["drinks.json"])

    def test_an_export_whose_files_cannot_be_read_again_says_so_and_keeps_the_report(self):
        directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes())
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        # Gone since the report was made: the export reads the file again.
        (directory / "drinks2.dat").unlink()
        self.element("save-json").click()
        self.wait_for(lambda: self.state() != "running", "the export to end")
        self.assertEqual(self.state(), "failed")
        self.assertEqual(self.text_of("messages"), "drinkconv: drinks2.dat: Permission denied")
        self.assertEqual(self.text_of("status"), "drinks2.dat could not be read (Permission denied): choose it again.")
        self.assertEqual(self.focused(), "status")
        self.assertEqual(os.listdir(self.downloads), [])
        self.assertEqual(self.text_of("report"), decoded(self.expected_report(), "cp437"))
        self.assertEqual(self.saved_report(len(self.expected_report())), self.expected_report())

    def test_a_file_the_browser_cannot_read_says_to_choose_it_again(self):
        directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes())
        self.choose("drinks1", directory / "drinks1.dat")
        # Chosen, then gone before the run: the browser refuses to read it.
        (directory / "drinks1.dat").unlink()
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "failed")
        self.assertEqual(self.text_of("messages"), "drinkconv: drinks1.dat: Permission denied")
        self.assertEqual(self.text_of("status"), "drinks1.dat could not be read (Permission denied): choose it again.")
        self.assertEqual(self.focused(), "status")
        for id in ("save", "save-csv", "save-json", "delimiter", "export-note", "report"):
            self.assertFalse(self.shown(id), id)
        self.assertEqual(self.text_of("report"), "")

    def test_fits_a_phone_sized_window_without_scrolling_sideways_or_breaking_words(self):
        self.only_in_chromium("MiniBrowser's window cannot be made narrower than its toolbar")
        # 320 CSS pixels is also what a 1280-pixel window shows at 400 % zoom.
        self.driver.set_window_size(320, 640)
        overflow = ("return [window.innerWidth,"
                    " document.documentElement.scrollWidth - document.documentElement.clientWidth]")
        self.assertEqual(self.driver.execute_script(overflow)[1], 0)
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        width, sideways = self.driver.execute_script(overflow)
        self.assertLessEqual(width, 320)
        self.assertEqual(sideways, 0)
        # Each word of the banner is on one line: the dots after it wrap
        # instead.
        lines_per_word = self.driver.execute_script(
            "const text = document.getElementById('console').firstChild;"
            "const words = [];"
            "for (const found of text.data.matchAll(/\\w+/g)) {"
            "  const range = document.createRange();"
            "  range.setStart(text, found.index); range.setEnd(text, found.index + found[0].length);"
            "  words.push([found[0], new Set(Array.from(range.getClientRects(), rect => rect.top)).size]);"
            "}"
            "return words;")
        self.assertEqual(lines_per_word, [["Drink", 1], ["data", 1], ["converter", 1]])
        self.assertGreater(self.driver.execute_script(
            "return document.getElementById('console').getClientRects()[0].height"), 40, "the dots did not wrap")
        if ARGUMENTS.screenshot:
            phone = pathlib.Path(ARGUMENTS.screenshot)
            self.driver.set_window_size(390, 1100)
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(str(phone.with_name(phone.stem + "-phone" + phone.suffix)))

    def test_controls_are_labelled_and_reached_by_the_keyboard_in_order(self):
        labels = self.driver.execute_script(
            "return ['drinks1', 'drinks2', 'codepage', 'delimiter']"
            "  .map(id => document.getElementById(id).labels[0].textContent)")
        self.assertIn("drinks1.dat", labels[0])
        self.assertIn("drinks2.dat", labels[1])
        self.assertIn("drinks.csv", labels[3])
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        # The exports' buttons, and the choice of delimiter, say which code
        # page they decode from and which delimiter drinks.csv has.
        self.show_report_as("850")
        self.choose_delimiter("tab")
        self.assertEqual(self.driver.execute_script(
            "return ['save-csv', 'save-json', 'delimiter'].map(id => document.getElementById("
            "  document.getElementById(id).getAttribute('aria-describedby')).textContent)"),
            ["drinks.csv and drinks.json are in UTF-8, decoded from DOS code page 850 (Europe), "
             "as the report is shown; drinks.csv separates its fields by tabs."] * 3)
        self.driver.execute_script("document.getElementById('drinks1').focus()")
        reached = []
        for _ in range(9):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.append(self.focused())
        self.assertEqual(reached, ["drinks2", "convert", "save", "save-csv", "save-json", "delimiter", "console",
                                   "codepage", "report"])
        # The report is taller than its box, and the keyboard scrolls it.
        self.press_in("report", Keys.END)
        self.wait_for(lambda: self.driver.execute_script("return document.getElementById('report').scrollTop") > 0,
                      "the report to scroll")


class Accessibility(PageTestCase):
    """axe-core, injected into the page by the test (the page itself loads
    nothing), finds no violation and leaves nothing for review, in each
    state the page can be in, in the light and (Chromium only) the dark
    scheme."""

    def axe_findings(self):
        if not self.driver.execute_script("return typeof axe === 'object'"):
            self.driver.execute_script(pathlib.Path(ARGUMENTS.axe).read_text())
        results = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const found = list => list.map(rule => rule.id + ': ' +"
            "  rule.nodes.map(node => node.target.join(' ')).join(', '));"
            "axe.run(document).then(results => done(found(results.violations).concat("
            "  found(results.incomplete).map(finding => 'to review: ' + finding))),"
            "  error => done(['axe failed: ' + error]));")
        return results

    def schemes(self):
        """Each colour scheme the engine can be told to prefer, set in turn."""
        yield "light"
        if ARGUMENTS.engine != "chromium":
            # WebKit's driver cannot change what the page is told the user
            # prefers; the dark scheme is checked in Chromium.
            return
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.assertTrue(self.driver.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches"))
            self.assertEqual(self.driver.execute_script(
                "return getComputedStyle(document.documentElement).backgroundColor"), "rgb(21, 23, 28)")
            yield "dark"
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def assert_accessible(self, state):
        for scheme in self.schemes():
            with self.subTest(state=state, scheme=scheme):
                self.assertEqual(self.axe_findings(), [])

    def test_axe_finds_nothing_in_any_state(self):
        self.assert_accessible("before a run")
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.assert_accessible("one file chosen")
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.start_held_run()
        self.assert_accessible("during a large run")
        self.element("cancel").send_keys(Keys.SPACE)
        self.assert_accessible("after Cancel")
        self.release_runs()
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "converted")
        self.assert_accessible("after success")
        self.start_held_run("save-csv")
        self.assert_accessible("during an export")
        self.element("cancel").send_keys(Keys.SPACE)
        self.assert_accessible("after an export was stopped")
        self.release_runs()
        self.show_report_as("1252")
        self.element("save-json").click()
        self.wait_for(lambda: self.state() != "running", "the export to end")
        self.assertEqual(self.state(), "converted")
        self.assert_accessible("after an export")
        misaligned = self.database(b"A 21 13  3451234 x\r\nB 21 13  3451234 y\r\nC 21 13", b"Shake well.\r\n")
        self.choose("drinks1", misaligned / "drinks1.dat")
        self.choose("drinks2", misaligned / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "warned")
        self.assert_accessible("after warnings")
        self.drop(misaligned / "drinks1.dat", EXAMPLES / "expected.out")
        self.assertIn("Not taken", self.text_of("hint"))
        self.assert_accessible("after a drop not taken")
        gone = self.database(b"x", b"y")
        self.choose("drinks1", gone / "drinks1.dat")
        self.choose("drinks2", gone / "drinks2.dat")
        (gone / "drinks1.dat").unlink()
        self.convert()
        self.assertEqual(self.state(), "failed")
        self.assert_accessible("after failure")

    def test_live_regions_are_rendered_while_empty(self):
        # A region that is not rendered when its text arrives may never be
        # announced.
        for id in ("hint", "status", "messages"):
            with self.subTest(id=id):
                self.assertEqual(self.text_of(id), "")
                self.assertNotEqual(self.driver.execute_script(
                    "const region = document.getElementById(arguments[0]);"
                    "return region.closest('[hidden]') ? 'none' : getComputedStyle(region).display", id), "none")
                self.assertTrue(self.driver.execute_script(
                    "const region = document.getElementById(arguments[0]);"
                    "return ['status', 'alert', 'log'].includes(region.getAttribute('role')) ||"
                    "  ['polite', 'assertive'].includes(region.getAttribute('aria-live'))", id))

    def test_every_control_shows_its_focus(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.driver.execute_script("document.getElementById('drinks1').focus()")
        for id in ("drinks1", "drinks2", "convert", "save", "save-csv", "save-json", "delimiter", "console", "codepage",
                   "report"):
            with self.subTest(id=id):
                if id != "drinks1":
                    ActionChains(self.driver).send_keys(Keys.TAB).perform()
                self.assertEqual(self.focused(), id)
                outline = self.driver.execute_script(
                    "const style = getComputedStyle(document.activeElement);"
                    "return [style.outlineStyle, parseFloat(style.outlineWidth)]")
                self.assertEqual(outline, ["solid", 3])


def main():
    global ARGUMENTS
    # Selenium 4.8 starts the WebKit driver in a way it has itself
    # deprecated; nothing the tests can change.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module=r"selenium\.")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", choices=("chromium", "webkit"), default="chromium")
    parser.add_argument("--page", required=True)
    parser.add_argument("--drinkconv", required=True)
    parser.add_argument("--make-database", required=True)
    parser.add_argument("--axe", required=True, help="axe-core's axe.min.js")
    parser.add_argument("--screenshot", help="where to save a picture of the page after the sample")
    ARGUMENTS, rest = parser.parse_known_args()
    # The native programs run in directories of their own.
    ARGUMENTS.drinkconv = os.path.abspath(ARGUMENTS.drinkconv)
    ARGUMENTS.make_database = os.path.abspath(ARGUMENTS.make_database)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
