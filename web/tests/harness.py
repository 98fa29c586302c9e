# SPDX-License-Identifier: MIT
"""What the browser tests of the page share: the browser (headless Chromium
through chromium-driver, or WebKit's MiniBrowser through WebKitWebDriver),
the web server on the loopback address, the native program the page is
compared with, and PageTestCase, with what a test does to the page. The
suites are the *_test.py files beside it; browser_test.py runs them.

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
import unittest
import warnings

from selenium import webdriver
from selenium.common.exceptions import InvalidSessionIdException, TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait
from selenium.webdriver.webkitgtk.options import Options as WebKitGTKOptions

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
# The command line's options, filled in by main().
ARGUMENTS = argparse.Namespace()

WAIT_SECONDS = 60           # for any one thing the page is to do
NATIVE_SECONDS = 60         # for one run of the command-line program
NATIVE_FILE_LIMIT = 1 << 30  # bytes any file it writes may reach
# Bigger than any one slice the page reads of an input, or piece of a file
# the program writes, and of no round size.
LARGE_DATABASE = 9 * 1024 * 1024 + 12345


MINIBROWSER_GLOB = "/usr/lib/*/webkit2gtk-4.*/MiniBrowser"


def start_chromium(downloads, profile, log):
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
    service = Service("/usr/bin/chromedriver", log_path=log, service_args=["--enable-chrome-logs"])
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def start_webkit(downloads, profile, log):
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
    return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options, service_log_path=log)


def start_browser(engine, downloads, profile, log):
    """The browser, with what its driver and the browser print going to the
    file `log`."""
    # Every command to the driver, and so every step of a test, is bounded.
    RemoteConnection.set_timeout(WAIT_SECONDS)
    driver = (start_chromium if engine == "chromium" else start_webkit)(downloads, profile, log)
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
    shows them as the control characters of the same number. From UTF-8,
    what is no UTF-8 is U+FFFD, as Python's decoder and the browsers'
    replace it."""
    if code_page == "utf-8":
        return report.decode("utf-8", errors="replace").replace("\r\n", "\n")

    def character(byte):
        try:
            return bytes([byte]).decode(code_page)
        except UnicodeDecodeError:
            return chr(byte)
    return "".join(character(byte) for byte in report).replace("\r\n", "\n")


# The page's code pages, by the program's names for them, and Python's
# codecs for the same.
CODECS = {"437": "cp437", "850": "cp850", "1252": "cp1252", "latin1": "latin-1", "utf8": "utf-8"}


def shown_console(stdout):
    """What the page is to show of the program's standard output: CR LF as
    a line break, and without the empty line it begins with."""
    text = stdout.decode("ascii").replace("\r\n", "\n")
    return text[1:] if text.startswith("\n") else text


class Session:
    """A browser, a scratch directory its downloads go to, and a web server
    serving a copy of the page: one for the whole run of the suites, from
    main()."""

    def __init__(self):
        self.driver = None
        self.server = None
        self.log = None  # of the browser started last

    def start(self):
        self.scratch = tempfile.mkdtemp(prefix="drinkconv-browser-")
        self.downloads = os.path.join(self.scratch, "downloads")
        os.mkdir(self.downloads)
        served = os.path.join(self.scratch, "served")
        os.mkdir(served)
        shutil.copy(ARGUMENTS.page, os.path.join(served, "drinkconv.html"))
        self.file_url = pathlib.Path(ARGUMENTS.page).resolve().as_uri()
        self.server = WebServer(served, os.path.join(self.scratch, "server.log"))
        self.served_url = self.server.url + "drinkconv.html"
        self.browsers_started = 0
        try:
            self.start_browser()
        except BaseException:
            self.server.stop()
            raise

    def start_browser(self):
        """A browser of its own profile, in place of the one before."""
        if self.driver:
            try:
                self.driver.quit()
            except WebDriverException:
                pass  # a browser that has crashed has no session to end
            self.driver = None
        # Now and then, with a fresh browser for every test, MiniBrowser
        # cannot reach the virtual display at its start and the driver's
        # session never opens; that is the machine's hiccup, not the page's,
        # so a start is tried once more, in a profile of its own.
        for attempt in range(2):
            self.browsers_started += 1
            profile = os.path.join(self.scratch, f"profile-{self.browsers_started}")
            self.log = profile + ".log"
            try:
                self.driver = start_browser(ARGUMENTS.engine, self.downloads, profile, self.log)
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
            if self.server:
                self.server.stop()
                shutil.rmtree(self.scratch, ignore_errors=True)


SESSION = Session()


def says_page_lost(error):
    """Whether `error` says that the browser's page is gone, its process
    having crashed or been ended, rather than that the page did wrong."""
    # Chromium's driver says "tab crashed", WebKit's "page crash or hang".
    return isinstance(error, InvalidSessionIdException) or (
        isinstance(error, WebDriverException) and any(words in str(error) for words in ("tab crashed", "page crash")))


class Recorded:
    """What one run of a test tells its result, kept to be told on to the
    real result, or dropped."""

    failfast = False

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        if not name.startswith(("start", "stop", "add")):
            raise AttributeError(name)
        return lambda *arguments: self.calls.append((name, arguments))

    def lost_browser(self):
        return any(says_page_lost(arguments[-1][1]) for name, arguments in self.calls
                   if name in ("addError", "addSubTest") and arguments[-1] is not None)

    def tell(self, result):
        for name, arguments in self.calls:
            told = getattr(result, name, None)
            if told is not None:
                told(*arguments)


def log_tail(path, lines=40):
    try:
        return "".join(pathlib.Path(path).read_text(errors="replace").splitlines(keepends=True)[-lines:])
    except OSError as error:
        return f"(no log: {error})\n"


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
# conversion or an export; not the quiet run that lists the drinks, nor a
# decoding of the shown report) is counted,
# and while window.heldRuns is an array a run is kept there instead of
# reaching the worker, so that a test can act on the page in the middle of
# a run as long as it needs. So is every slice of an input the page hands
# over while window.heldSlices is one: the program then waits in the middle
# of its run, having written what it could. The worker that took the last
# run is window.runWorker, and window.piecesSeen counts the pieces of a
# written file that workers have handed back.
WATCH_RUNS = """
window.runsPosted = 0;
window.heldRuns = null;
window.heldSlices = null;
window.piecesSeen = 0;
window.runWorker = null;
const post = Worker.prototype.postMessage;
const watched = new WeakSet();
Worker.prototype.postMessage = function (...message) {
  const type = message[0].type;
  if (type === 'slice' && window.heldSlices) {
    window.heldSlices.push([this, message]);
    return;
  }
  if (type !== 'run' || message[0].quiet) {
    return post.apply(this, message);
  }
  window.runsPosted += 1;
  window.runWorker = this;
  if (!watched.has(this)) {
    watched.add(this);
    this.addEventListener('message', event => { if (event.data.type === 'piece') window.piecesSeen += 1; });
  }
  if (window.heldRuns) {
    window.heldRuns.push([this, message]);
  } else {
    post.apply(this, message);
  }
};
window.releaseRuns = () => {
  const held = window.heldRuns;
  window.heldRuns = null;
  for (const [worker, run] of held) post.apply(worker, run);
};
window.releaseSlices = () => {
  const held = window.heldSlices;
  window.heldSlices = null;
  for (const [worker, slice] of held) post.apply(worker, slice);
};
"""


class PageTestCase(unittest.TestCase):
    """The page from file://, fresh for every test."""

    def page_url(self):
        return SESSION.file_url

    def run(self, result=None):
        # Once, in a WebKit run in CI, the engine's process of the page
        # crashed in the middle of a test, and never again in many runs of
        # it. Such a test is run once more in a browser of its own,
        # after the crash and the end of the browser's log are printed; a
        # page that makes the engine crash each time still fails.
        if result is None:
            result = self.defaultTestResult()
        first = Recorded()
        super().run(first)
        if not first.lost_browser():
            first.tell(result)
            return result
        print(f"\nthe browser lost its page in {self.id()}; the end of its log:\n{log_tail(SESSION.log)}"
              "running the test once more in a browser of its own", file=sys.stderr)
        SESSION.start_browser()
        second = Recorded()
        super().run(second)
        second.tell(result)
        if second.lost_browser():
            SESSION.start_browser()  # for the next test
        return result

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

    def open_page(self, load=True):
        """Loads the page (or, with `load` false, takes it as it is loaded)
        and waits until a user could act on it."""
        if load:
            self.driver.get(self.page_url())
        self.driver.execute_script(COLLECT_FAULTS + WATCH_RUNS)
        # The page names no file until its worker has started and given it
        # the program's names; a user acts once they are shown.
        self.wait_for(lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('[data-file]')).every(place => place.textContent !== '')"),
            "the page to show the names of the program's files")

    def open_page_at(self, width, height):
        """Opens the page in a view of `width` by `height` CSS pixels: the
        window sized so that its view is that, or, where the browser's
        window cannot be made so narrow (MiniBrowser's is no narrower than
        its toolbar), a frame of that size in a page of the test's own, in
        which the driver then works."""
        self.driver.switch_to.default_content()
        self.driver.set_window_size(width, height)
        inner = self.driver.execute_script("return [innerWidth, innerHeight]")
        self.driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])
        if self.driver.execute_script("return [innerWidth, innerHeight]") == [width, height]:
            self.open_page()
            return
        self.driver.set_window_size(1000, 1100)
        holder = pathlib.Path(self.work, f"frame-{width}x{height}.html")
        holder.write_text(f'<!DOCTYPE html><title>frame</title><body style="margin: 0">'
                          f'<iframe id="frame" title="the page" src="{self.page_url()}"'
                          f' style="border: 0; width: {width}px; height: {height}px"></iframe>')
        self.driver.get(holder.as_uri())
        self.driver.switch_to.frame(self.driver.find_element(By.ID, "frame"))
        self.open_page(load=False)
        self.assertEqual(self.driver.execute_script("return [innerWidth, innerHeight]"), [width, height])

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

    def native_export(self, directory, export, code_page="437", delimiter=None, lines_left=False):
        """The program's export of the database in `directory`, made in a
        copy of it; with `lines_left`, drinks2.dat has lines left after the
        last drink's, which the program warns of."""
        copy = self.database((directory / "drinks1.dat").read_bytes(), (directory / "drinks2.dat").read_bytes())
        options = [f"--delimiter={delimiter}"] if delimiter else []
        written, _, messages, status = run_native(copy, f"--format={export}", f"--code-page={code_page}", *options,
                                                  output=f"drinks.{export}")
        self.assertEqual(status, 0)
        # A code page chosen from accented text is said, on a line of its own.
        said = [line for line in messages if not (code_page == "auto" and re.fullmatch(
            r"drinkconv: chose code page \S+ \(.*\) for the accented letters", line))]
        if lines_left:
            self.assertEqual(len(said), 1)
            self.assertRegex(said[0], r"^drinkconv: drinks2\.dat: \d+ lines after the last drink's$")
        else:
            self.assertEqual(said, [])
        # Run in its folder, the program titles drinks.html by the folder's
        # name; the page's folder is none of the user's, and names none.
        return written.replace(f"Drinks of {copy.name} (".encode(), b"Drinks (") if export == "html" else written

    def database(self, drinks1, drinks2, name1="drinks1.dat", name2="drinks2.dat"):
        """A directory holding the two inputs under the names given."""
        directory = tempfile.mkdtemp(dir=self.work)
        pathlib.Path(directory, name1).write_bytes(drinks1)
        pathlib.Path(directory, name2).write_bytes(drinks2)
        return pathlib.Path(directory)

    def drop(self, *paths, on=None):
        """Drops files on the page as a file manager would: on the element
        of the id `on`, or on the page's body."""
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
            "const target = arguments[0] ? document.getElementById(arguments[0]) : document.body;"
            "target.dispatchEvent(new DragEvent('dragover', {bubbles: true, dataTransfer: transfer}));"
            "target.dispatchEvent(new DragEvent('drop', {bubbles: true, dataTransfer: transfer}));", on)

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

    def show_tab(self, name):
        """Chooses the tab of the drinks, the report or the console with a
        click, as a user would, once it is offered."""
        tab = self.element(f"tab-{name}")
        self.assertTrue(tab.is_displayed(), f"the {name} tab is not offered")
        tab.click()
        self.assertEqual(tab.get_attribute("aria-selected"), "true")

    def release_runs(self):
        self.driver.execute_script("window.releaseRuns()")

    def start_streamed_run(self):
        """Presses Convert on a database larger than the first slice of
        its drinks1.dat, and waits until the program has handed back part of
        the report and waits for the next slice, which is held until
        release_slices(): a run in the middle of its stream."""
        self.driver.execute_script("window.heldSlices = []; window.piecesSeen = 0")
        self.element("convert").send_keys(Keys.SPACE)
        self.wait_for(lambda: self.driver.execute_script(
            "return window.piecesSeen > 0 && window.heldSlices.length > 0"), "part of the report to come back")
        self.assertEqual(self.state(), "running")

    def release_slices(self):
        self.driver.execute_script("window.releaseSlices()")

    def number(self, value):
        """`value` grouped as the page is to group it, in the browser's locale."""
        return self.driver.execute_script("return new Intl.NumberFormat().format(arguments[0])", value)

    def large_database(self, size=LARGE_DATABASE):
        directory = pathlib.Path(self.work, "generated")
        directory.mkdir()
        subprocess.run([ARGUMENTS.make_database, str(size), str(directory)], check=True,
                       timeout=NATIVE_SECONDS, preexec_fn=limit_file_size)
        return directory

    def clear_downloads(self):
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def view_state(self):
        return self.driver.execute_script("return document.getElementById('drinks-view').dataset.view")

    def wait_listed(self):
        """Waits for the drinks view to list the drinks of a run or a file,
        which it does after the run has ended."""
        self.wait_for(lambda: self.view_state() not in ("loading", "empty"), "the drinks to be listed")
        self.assertIn(self.view_state(), ("listed", "filtered", "no-match"), self.text_of("drinks-note"))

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

    def assert_focus_after_listing(self):
        """Once the drinks of a run are listed, the focus is on Save, or on
        the search where the page's scroll has left Save out of sight (as
        in a small window, or one that MiniBrowser's downloads bar has
        squeezed)."""
        save_in_sight = self.driver.execute_script(
            "const box = document.getElementById('save').getBoundingClientRect();"
            "return box.top >= 0 && box.bottom <= innerHeight")
        self.assertEqual(self.focused(), "save" if save_in_sight else "drinks-search")

    def assert_converts_like_the_program(self, directory, name1="drinks1.dat", name2="drinks2.dat"):
        native_directory = self.database((directory / name1).read_bytes(), (directory / name2).read_bytes())
        report, stdout, messages, status = run_native(native_directory)
        self.assertEqual(status, 0, messages)
        # Before Save is pressed, which would take the focus anyway.
        self.wait_listed()
        self.assert_focus_after_listing()
        self.assertEqual(self.saved_report(len(report)), report)
        self.assertEqual(self.text_of("console"), shown_console(stdout))
        self.assertEqual(self.text_of("messages"), "\n".join(messages))
        self.assert_summary_tells(stdout.count(b"."), len(report), messages)
        return report

    def assert_summary_tells(self, drinks, size, warnings, name="drinks.out"):
        """The summary gives the number of drinks, the size of the file
        `name` and how many warnings there are, each number grouped in the
        reader's locale, and how many records were not converted, in the
        program's words."""
        summary = self.text_of("status")
        self.assertTrue(summary.startswith(f"Converted {self.number(drinks)} drink{'' if drinks == 1 else 's'}: "
                                           f"{name} holds "), summary)
        self.assertIn(f"{self.number(size)} bytes", summary)
        if size >= 1024 * 1024:
            self.assertIn("\u00a0GiB (" if size >= 1024 ** 3 else "\u00a0MiB (", summary)
        if warnings:
            self.assertIn(f"{self.number(len(warnings))} warning{'' if len(warnings) == 1 else 's'}, "
                          "each on its line below.", summary)
        else:
            self.assertIn("No warnings.", summary)
        left = [int(found.group(1)) for found in
                (re.search(r"ended before drinks1\.dat: (\d+) records? not converted", warning) for warning in warnings)
                if found]
        for count in left:
            self.assertIn(f"drinks1.dat: {count} record{'' if count == 1 else 's'} not converted.", summary)
        if not left:
            self.assertNotIn("not converted", summary)


def main(description):
    """Runs the tests of the program's main module (browser_test.py) in one
    browser session, with the options on the command line; the rest of it
    goes to unittest."""
    # Selenium 4.8 starts the WebKit driver in a way it has itself
    # deprecated; nothing the tests can change.
    warnings.filterwarnings("ignore", category=DeprecationWarning, module=r"selenium\.")
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--engine", choices=("chromium", "webkit"), default="chromium")
    parser.add_argument("--page", required=True)
    parser.add_argument("--drinkconv", required=True)
    parser.add_argument("--make-database", required=True)
    parser.add_argument("--axe", required=True, help="axe-core's axe.min.js")
    parser.add_argument("--huge-mib", type=int, default=340,
                        help="MiB of drinks1.dat for the largest database converted (default 340, a report of 1 GiB)")
    parser.add_argument("--screenshot", help="where to save a picture of the page after the sample")
    _, rest = parser.parse_known_args(namespace=ARGUMENTS)
    # The native programs run in directories of their own.
    ARGUMENTS.drinkconv = os.path.abspath(ARGUMENTS.drinkconv)
    ARGUMENTS.make_database = os.path.abspath(ARGUMENTS.make_database)
    SESSION.start()
    try:
        program = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    finally:
        SESSION.end()
    sys.exit(0 if program.result.wasSuccessful() else 1)
