#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page drinkconv.html in a real browser: headless Chromium, driven
through chromium-driver, loads the built page from file:// with the
browser's file-access rules as they are, is given databases by its file
choosers or by a drop, converts them, and the saved drinks.out is compared
byte for byte with the command-line program's report of the same database.

    browser_test.py --page build-web/drinkconv.html --drinkconv build/drinkconv \
                    --make-database build/bench/make_database [--screenshot FILE]

Every wait on the browser is bounded, and so is every run of the native
program, in time and in the size of what it writes.
"""

import argparse
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support.ui import WebDriverWait

SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"
ARGUMENTS = None

WAIT_SECONDS = 60           # for any one thing the page is to do
NATIVE_SECONDS = 60         # for one run of the command-line program
NATIVE_FILE_LIMIT = 1 << 30  # bytes any file it writes may reach
LARGE_DATABASE = 4 * 1024 * 1024


def start_browser(downloads, profile):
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
    # Every command to the driver, and so every step of a test, is bounded.
    RemoteConnection.set_timeout(WAIT_SECONDS)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (NATIVE_FILE_LIMIT, NATIVE_FILE_LIMIT))


def run_native(directory):
    """The command-line program on the database in `directory`: its report,
    standard output, messages and exit status."""
    result = subprocess.run([ARGUMENTS.drinkconv], cwd=directory, capture_output=True,
                            timeout=NATIVE_SECONDS, preexec_fn=limit_file_size)
    report_path = pathlib.Path(directory, "drinks.out")
    report = report_path.read_bytes() if report_path.exists() else None
    return report, result.stdout, result.stderr.decode().splitlines(), result.returncode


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


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="drinkconv-browser-")
        cls.downloads = os.path.join(cls.scratch, "downloads")
        os.mkdir(cls.downloads)
        cls.driver = start_browser(cls.downloads, os.path.join(cls.scratch, "profile"))
        cls.page_url = pathlib.Path(ARGUMENTS.page).resolve().as_uri()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.driver.set_window_size(1000, 1100)
        self.driver.get(self.page_url)
        self.work = tempfile.mkdtemp(dir=self.scratch)
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))

    def tearDown(self):
        # The page's own faults, and any request its policy refused, show
        # in the browser's log.
        errors = [entry["message"] for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    # What the tests do to the page.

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

    def convert(self):
        """Presses Convert from the keyboard and waits for the run's end."""
        button = self.element("convert")
        self.wait_for(button.is_enabled, "Convert to be enabled")
        button.send_keys(Keys.SPACE)
        self.wait_for(lambda: self.element("drinks1").is_enabled() and self.text_of("status") != "Converting…",
                      "the run to end")

    def saved_report(self):
        """Saves drinks.out through the page's link, as a user would, and
        gives the bytes that arrived."""
        save = self.element("save")
        self.assertTrue(save.is_displayed())
        self.assertEqual(save.get_attribute("download"), "drinks.out")
        save.click()
        path = pathlib.Path(self.downloads, "drinks.out")
        self.wait_for(lambda: path.exists() and not any(name.endswith(".crdownload")
                                                        for name in os.listdir(self.downloads)),
                      "drinks.out to be saved")
        return path.read_bytes()

    def assert_converts_like_the_program(self, directory, name1="drinks1.dat", name2="drinks2.dat"):
        native_directory = self.database((directory / name1).read_bytes(), (directory / name2).read_bytes())
        report, stdout, messages, status = run_native(native_directory)
        self.assertEqual(status, 0, messages)
        self.assertEqual(self.saved_report(), report)
        self.assertEqual(self.text_of("console"), stdout.decode("ascii").replace("\r\n", "\n"))
        self.assertEqual(self.text_of("messages"), "\n".join(messages))
        return report

    # The cases.

    def test_sample_converts_to_the_expected_report(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.assertFalse(self.element("convert").is_enabled())
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.assertEqual(self.text_of("console"), "\nDrink data converter" + "." * 24)
        self.assertEqual(self.text_of("messages"), "")
        expected = (EXAMPLES / "expected.out").read_bytes()
        self.assertEqual(self.text_of("report"), decoded(expected, "cp437"))
        if ARGUMENTS.screenshot:
            self.driver.save_screenshot(ARGUMENTS.screenshot)
        self.assertEqual(self.saved_report(), expected)

    def test_dropped_files_are_told_apart_by_name_in_any_case(self):
        directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes(),
                                  "DRINKS1.DAT", "Drinks2.Dat")
        stray = directory / "notes.txt"
        stray.write_bytes(b"not a database\r\n")
        # The second file first: the page must go by name, not by order.
        self.drop(directory / "Drinks2.Dat", stray, directory / "DRINKS1.DAT")
        self.assertIn("notes.txt", self.text_of("hint"))
        self.convert()
        self.assertEqual(self.saved_report(), (EXAMPLES / "expected.out").read_bytes())

    def test_one_file_alone_gets_the_programs_message_and_no_report(self):
        for given, missing in (("drinks1", "drinks2"), ("drinks2", "drinks1")):
            with self.subTest(given=given):
                self.driver.get(self.page_url)
                self.choose(given, EXAMPLES / f"{given}.dat")
                expected = f"drinkconv: {missing}.dat: No such file or directory"
                self.wait_for(lambda: self.text_of("messages") == expected, f"the message {expected!r}")
                self.assertFalse(self.element("convert").is_enabled())
                self.assertFalse(self.element("save").is_displayed())
                self.assertIsNone(self.element("save").get_attribute("href"))
                self.assertEqual(self.text_of("report"), "")

    def test_a_file_the_browser_cannot_read_gets_the_programs_message(self):
        directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes())
        self.choose("drinks1", directory / "drinks1.dat")
        # Chosen, then gone before the run: the browser refuses to read it.
        (directory / "drinks1.dat").unlink()
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.assertEqual(self.text_of("messages"), "drinkconv: drinks1.dat: Permission denied")
        self.assertFalse(self.element("save").is_displayed())
        self.assertEqual(self.text_of("report"), "")

    def test_warnings_are_the_programs_own(self):
        cases = (
            # drinks2 runs out after one line: record 2 has no line, record 3 is left.
            (b"A 21 13  3451234 x\r\nB 21 13  3451234 y\r\nC 21 13", b"Shake well.\r\n", 2),
            # drinks1 ends inside the codes of its only record.
            (b"Margarita 21 13", b"Shake well.\r\n", 1),
        )
        for drinks1, drinks2, warnings in cases:
            with self.subTest(drinks1=drinks1):
                self.driver.get(self.page_url)
                directory = self.database(drinks1, drinks2)
                self.choose("drinks1", directory / "drinks1.dat")
                self.choose("drinks2", directory / "drinks2.dat")
                self.convert()
                self.assertEqual(len(self.text_of("messages").splitlines()), warnings)
                for name in os.listdir(self.downloads):
                    os.remove(os.path.join(self.downloads, name))
                self.assert_converts_like_the_program(directory)

    def test_every_byte_value_arrives_unchanged_and_shows_in_each_code_page(self):
        every_byte = bytes(range(256))
        drinks1 = b"Name " + every_byte.replace(b"\x1a", b"") + b"21 13  3451234 rest " + every_byte + b"\r\n"
        directory = self.database(drinks1, b"notes " + every_byte.replace(b"\x1a", b"").replace(b"\n", b"") + b"\r\n")
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        report = self.assert_converts_like_the_program(directory)
        for code_page, option in (("cp437", "cp437"), ("cp850", "cp850"), ("cp1252", "windows-1252"),
                                  ("latin-1", "latin1")):
            with self.subTest(code_page=code_page):
                self.driver.execute_script(
                    "const select = document.getElementById('codepage'); select.value = arguments[0];"
                    "select.dispatchEvent(new Event('change'));", option)
                self.assertEqual(self.text_of("report"), decoded(report, code_page))

    def test_a_database_of_a_few_megabytes_converts_like_the_program(self):
        generated = self.work + "/generated"
        os.mkdir(generated)
        subprocess.run([ARGUMENTS.make_database, str(LARGE_DATABASE), generated], check=True, timeout=NATIVE_SECONDS,
                       preexec_fn=limit_file_size)
        directory = pathlib.Path(generated)
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        # Every state the progress bar passes through is noted as it happens.
        self.driver.execute_script(
            "window.progressSeen = [];"
            "const bar = document.getElementById('progress');"
            "new MutationObserver(() => { if (!bar.hidden) window.progressSeen.push(bar.value); })"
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

    def test_fits_a_phone_sized_window_without_scrolling_sideways(self):
        # 320 CSS pixels is also what a 1280-pixel window shows at 400 % zoom.
        self.driver.set_window_size(320, 640)
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        width, overflow = self.driver.execute_script(
            "return [window.innerWidth, document.documentElement.scrollWidth - document.documentElement.clientWidth]")
        self.assertLessEqual(width, 320)
        self.assertEqual(overflow, 0)

    def test_controls_are_labelled_and_reached_by_the_keyboard_in_order(self):
        labels = self.driver.execute_script(
            "return ['drinks1', 'drinks2', 'codepage'].map(id => document.getElementById(id).labels[0].textContent)")
        self.assertIn("drinks1.dat", labels[0])
        self.assertIn("drinks2.dat", labels[1])
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.driver.execute_script("document.getElementById('drinks1').focus()")
        reached = []
        for _ in range(4):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.append(self.driver.switch_to.active_element.get_attribute("id"))
        self.assertEqual(reached, ["drinks2", "convert", "save", "codepage"])
        ActionChains(self.driver).send_keys(Keys.SHIFT + Keys.TAB).perform()


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--drinkconv", required=True)
    parser.add_argument("--make-database", required=True)
    parser.add_argument("--screenshot", help="where to save a picture of the page after the sample")
    ARGUMENTS, rest = parser.parse_known_args()
    # The native programs run in directories of their own.
    ARGUMENTS.drinkconv = os.path.abspath(ARGUMENTS.drinkconv)
    ARGUMENTS.make_database = os.path.abspath(ARGUMENTS.make_database)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
