# SPDX-License-Identifier: MIT
"""The page converts databases as the command-line program does, from
file:// and from a web server: the saved drinks.out, drinks.csv and
drinks.json byte for byte the program's, the console, the messages and
the summary as it shows them."""

import hashlib
import os
import pathlib
import resource
import subprocess
import time

from selenium.webdriver.common.keys import Keys

from harness import (ARGUMENTS, CODECS, EXAMPLES, LARGE_DATABASE, NATIVE_SECONDS, SESSION, PageTestCase, decoded,
                     run_native, shown_console)

MIB = 1024 * 1024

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
            # 1,234 records and one line: 1,232 of them left over.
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
        for code_page in ("850", "1252", "latin1", "utf8", "437"):
            with self.subTest(code_page=code_page):
                self.assertEqual(self.show_report_as(code_page), decoded(report, CODECS[code_page]))

    def test_saved_exports_are_the_programs_own_in_each_code_page(self):
        for database, exports in (
            ("the sample", (("csv", "437"), ("json", "437"))),
            # Every byte value in every code page: the decoding, the CSV
            # quoting and the JSON escapes of all of them.
            ("every byte value", (("csv", "850"), ("json", "850"), ("csv", "1252"), ("json", "1252"),
                                  ("csv", "latin1"), ("json", "latin1"), ("csv", "utf8"), ("json", "utf8"),
                                  ("csv", "437"), ("json", "437"))),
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
        # Only the beginning is shown; the saved file is whole. The console
        # is shown whole (the test compared it above).
        self.show_tab("report")
        self.assertTrue(self.element("report-note").is_displayed())
        self.assertFalse(self.shown("console-note"))
        # The console has tens of thousands of dots, wrapped in a box that
        # scrolls down, never sideways: it is at its end after the run, and
        # the keyboard takes it back.
        self.show_tab("console")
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


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


class ConvertsAnyDatabase(PageTestCase):
    """A database far larger than the page could hold whole in the
    worker's memory, as it did once: the saved report is the program's,
    compared by hash, since a report of this size is not read back whole.
    It is converted in a browser just started, as a user's first run:
    Chromium keeps less of a Blob until its start-up has settled."""

    def test_a_database_of_hundreds_of_megabytes_converts_like_the_program(self):
        size = ARGUMENTS.huge_mib * MIB
        # The report is a little over three times drinks1.dat.
        limit = 4 * size + 64 * MIB
        directory = pathlib.Path(self.work, "huge")
        directory.mkdir()
        bounded = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        subprocess.run([ARGUMENTS.make_database, str(size), str(directory)], check=True, timeout=NATIVE_SECONDS,
                       preexec_fn=bounded)
        native = subprocess.run([ARGUMENTS.drinkconv], cwd=directory, capture_output=True, timeout=NATIVE_SECONDS,
                                preexec_fn=bounded)
        self.assertEqual(native.returncode, 0, native.stderr)
        report = directory / "drinks.out"
        length = report.stat().st_size
        SESSION.start_browser()
        self.driver = SESSION.driver
        self.driver.set_window_size(1000, 1100)
        self.open_page()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "converted", self.text_of("status"))
        self.assert_summary_tells(native.stdout.count(b"."), length, [])
        # The console is shown as far as the page shows it, and the note
        # says how much more it said.
        shown = 256 * 1024
        self.assertGreater(len(native.stdout), shown)
        self.assertEqual(self.text_of("console"), shown_console(native.stdout[:shown]))
        note = self.text_of("console-note")
        self.assertTrue(note.startswith(f"Showing the first 256\u00a0KiB ({self.number(shown)} bytes) of the console's "),
                        note)
        self.assertIn(f"({self.number(len(native.stdout))} bytes): a dot for each drink, which the summary counts.", note)
        self.element("save").click()
        saved = pathlib.Path(self.downloads, "drinks.out")
        self.wait_for(lambda: os.listdir(self.downloads) == ["drinks.out"] and saved.stat().st_size >= length,
                      f"drinks.out to be saved, {length} bytes")
        self.assertEqual(saved.stat().st_size, length)
        self.assertEqual(sha256_of(saved), sha256_of(report))


# The browser's Save dialog, answered at once from the page's own private
# storage (the one file system a test can reach without a dialog): it
# gives the file window.chosenName, or is dismissed when that is null.
# What the page asks of it and of the file's stream is noted in
# window.sinkCalls. The stream fails as a full disk would at the write
# numbered window.failWriteAt (from 1) or at its close if window.failClose;
# while window.writeGate is a promise, each write waits for it. Every
# slice of an input the page hands its worker is counted, and so are those
# it had handed over by the first write, in window.slicesAtFirstWrite, and
# the runs whose end a worker has told, in window.runsDone.
STAND_IN_DIALOG = """
window.pickerAsked = [];
window.sinkCalls = [];
window.chosenName = 'chosen report.out';
window.failWriteAt = 0;
window.failClose = false;
window.writeGate = null;
window.slicesPosted = 0;
window.runsDone = 0;
const full = () => new DOMException('The disk is full.', 'QuotaExceededError');
window.showSaveFilePicker = async ({suggestedName}) => {
  window.pickerAsked.push(suggestedName);
  if (window.chosenName === null) {
    throw new DOMException('The user aborted a request.', 'AbortError');
  }
  const directory = await navigator.storage.getDirectory();
  const handle = await directory.getFileHandle(window.chosenName, {create: true});
  return {name: handle.name, createWritable: async () => {
    const writable = await handle.createWritable();
    let writes = 0;
    return {
      write: async bytes => {
        writes += 1;
        window.sinkCalls.push('write');
        if (writes === 1) window.slicesAtFirstWrite = window.slicesPosted;
        await window.writeGate;
        if (writes === window.failWriteAt) throw full();
        return writable.write(bytes);
      },
      close: async () => {
        window.sinkCalls.push('close');
        if (window.failClose) throw full();
        return writable.close();
      },
      abort: async () => {
        window.sinkCalls.push('abort');
        return writable.abort();
      },
    };
  }};
};
const postSlice = Worker.prototype.postMessage;
const heard = new WeakSet();
Worker.prototype.postMessage = function (...message) {
  if (message[0].type === 'slice') window.slicesPosted += 1;
  if (!heard.has(this)) {
    heard.add(this);
    this.addEventListener('message', event => { if (event.data.type === 'done') window.runsDone += 1; });
  }
  return postSlice.apply(this, message);
};
"""

# Downloads the file `name` of the page's private storage, and gives its
# size when it has none to give.
DOWNLOAD_STORED = """
const [name, done] = arguments;
navigator.storage.getDirectory().then(directory => directory.getFileHandle(name)).then(handle => handle.getFile())
  .then(file => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    done(file.size);
  }, error => done(String(error)));
"""

STORED_SIZE = """
const [name, done] = arguments;
navigator.storage.getDirectory().then(directory => directory.getFileHandle(name)).then(handle => handle.getFile())
  .then(file => done(file.size), error => done(String(error)));
"""

CLEAR_STORED = """
const done = arguments[0];
navigator.storage.getDirectory().then(async directory => {
  for await (const name of directory.keys()) await directory.removeEntry(name);
}).then(() => done(null), error => done(String(error)));
"""


class SavesAsItConverts(PageTestCase):
    """Convert and save as…, where the browser can write a file the user
    chooses: the report goes there as it is made, from a page served over
    http (the private storage the stand-in dialog writes to is refused to
    a page opened from disk)."""

    NO_DIALOG = "WebKit has no Save dialog for a page; that it offers no Convert and save as… is tested"

    def page_url(self):
        return SESSION.served_url

    def tearDown(self):
        if ARGUMENTS.engine == "chromium":
            self.assertIsNone(self.driver.execute_async_script(CLEAR_STORED))
        super().tearDown()
        self.assertEqual(set(SESSION.server.requests()), {"GET /drinkconv.html"})

    def stand_in_dialog(self, directory):
        self.driver.execute_script(STAND_IN_DIALOG)
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")

    def convert_and_save_as(self):
        """Presses Convert and save as… and waits for the run's end, which
        comes after the dialog has been answered."""
        posted = self.runs_posted()
        self.element("convert-save-as").click()
        self.wait_for(lambda: self.runs_posted() == posted + 1, "the run to be handed to the worker")
        self.wait_for(lambda: self.state() != "running", "the run to end")

    def sink_calls(self):
        return self.driver.execute_script("return window.sinkCalls")

    def stored(self, name):
        """The bytes of the file `name` in the page's private storage."""
        self.clear_downloads()
        size = self.driver.execute_async_script(DOWNLOAD_STORED, name)
        self.assertIsInstance(size, int, size)
        path = pathlib.Path(self.downloads, name)
        self.wait_for(lambda: os.listdir(self.downloads) == [name] and path.stat().st_size >= size,
                      f"{name} to be read back, {size} bytes")
        return path.read_bytes()

    def test_convert_and_save_as_is_offered_where_the_browser_has_the_dialog(self):
        # As the engines are: Chromium has the dialog, WebKit has not.
        has_dialog = self.driver.execute_script("return typeof window.showSaveFilePicker === 'function'")
        self.assertEqual(has_dialog, ARGUMENTS.engine == "chromium")
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.assertEqual(self.shown("convert-save-as"), has_dialog)
        if ARGUMENTS.engine != "chromium":
            return
        self.assertTrue(self.element("convert-save-as").is_enabled())
        # The same Chromium without the dialog, taken away before the page's
        # script looks for it.
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "delete window.showSaveFilePicker; delete Window.prototype.showSaveFilePicker;"})
        try:
            self.open_page()
            self.assertFalse(self.driver.execute_script("return 'showSaveFilePicker' in window"))
            self.assertFalse(self.shown("convert-save-as"))
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)

    def test_the_report_written_as_it_is_made_is_the_programs_own(self):
        self.only_in_chromium(self.NO_DIALOG)
        # Large enough that the program has to ask for more of drinks1.dat
        # after its first write, whenever the page reads it.
        directory = self.large_database(40 * MIB)
        report, stdout, messages, status = run_native(self.database((directory / "drinks1.dat").read_bytes(),
                                                                    (directory / "drinks2.dat").read_bytes()))
        self.assertEqual((status, messages), (0, []))
        self.stand_in_dialog(directory)
        # The disk holds every write back, and the page may have no piece
        # waiting for it when it hands over a slice: from the first write
        # on, the program waits on its input, having written what it could.
        self.driver.execute_script("Converter.writesAhead = 0;"
                                   "window.writeGate = new Promise(open => { window.openGate = open; })")
        self.element("convert-save-as").click()
        self.wait_for(lambda: self.driver.execute_script("return window.piecesSeen > 0"), "a piece of the report")
        time.sleep(1)
        held = self.driver.execute_script("return window.slicesAtFirstWrite")
        self.assertEqual(self.driver.execute_script("return [window.slicesPosted, window.sinkCalls]"),
                         [held, ["write"]])
        self.assertEqual((self.state(), self.text_of("status")), ("running", "Converting into chosen report.out…"))
        self.driver.execute_script("window.writeGate = null; window.openGate()")
        self.wait_for(lambda: self.state() != "running", "the run to end")
        self.assertEqual(self.state(), "converted", self.text_of("status"))
        self.assertEqual(self.driver.execute_script("return window.pickerAsked"), ["drinks.out"])
        calls = self.sink_calls()
        self.assertEqual(calls, ["write"] * (len(calls) - 1) + ["close"])
        self.assertGreater(self.driver.execute_script("return window.slicesPosted"), held)
        self.assert_summary_tells(stdout.count(b"."), len(report), [])
        self.assertIn(", written to chosen report.out. No warnings.", self.text_of("status"))
        # Nothing is offered that has nothing behind it: the report is where
        # it was written, as the summary, which has the focus, says.
        self.assertFalse(self.shown("save"))
        self.assertEqual(self.focused(), "status")
        for id in ("save-csv", "save-json", "save-html"):
            self.assertTrue(self.shown(id), id)
        self.wait_listed()
        self.show_tab("report")
        self.assertTrue(self.text_of("report-note").endswith("; chosen report.out holds all of it."),
                        self.text_of("report-note"))
        self.assertEqual(self.text_of("report"), decoded(report[:256 * 1024], "cp437"))
        self.assertEqual(self.stored("chosen report.out"), report)

    def test_a_file_that_refuses_a_write_ends_the_run_with_a_sentence(self):
        self.only_in_chromium(self.NO_DIALOG)
        directory = self.large_database()
        sentence = ("chosen report.out could not be written (The disk is full), so the report was not saved. "
                    "Free some space or choose another file with Convert and save as…, or press Convert to keep "
                    "the report in the page and save it from there.")
        # A write that fails ends the run at once: with no room for a piece
        # waiting, the program would otherwise wait for its input for ever.
        for fault in ("window.failWriteAt = 1; Converter.writesAhead = 0", "window.failWriteAt = 3",
                      "window.failClose = true"):
            with self.subTest(fault=fault):
                self.open_page()
                self.stand_in_dialog(directory)
                self.driver.execute_script(fault)
                self.convert_and_save_as()
                self.assertEqual((self.state(), self.text_of("status")), ("failed", sentence))
                self.assertEqual(self.focused(), "status")
                for id in ("save", "save-csv", "save-json", "save-html", "report", "cancel"):
                    self.assertFalse(self.shown(id), id)
                self.assertEqual(self.sink_calls()[-1], "abort")
                self.assertEqual(self.driver.execute_script("return window.faultsSeen"), [])
        # As the sentence says: the next Convert and save as… writes the
        # whole report, by a worker of its own.
        self.driver.execute_script("window.failClose = false; window.sinkCalls = []")
        self.convert_and_save_as()
        self.assertEqual(self.state(), "converted", self.text_of("status"))
        report, _, _, _ = run_native(self.database((directory / "drinks1.dat").read_bytes(),
                                                   (directory / "drinks2.dat").read_bytes()))
        self.assertEqual(self.stored("chosen report.out"), report)

    def test_a_dismissed_dialog_changes_nothing_and_cancel_writes_nothing(self):
        self.only_in_chromium(self.NO_DIALOG)
        self.stand_in_dialog(EXAMPLES)
        self.convert()
        before = [self.state(), self.text_of("status"), self.shown("save"), self.runs_posted()]
        self.assertEqual((before[0], before[2]), ("converted", True))
        self.driver.execute_script("window.chosenName = null")
        self.element("change-files").click()
        self.element("convert-save-as").click()
        self.wait_for(lambda: self.driver.execute_script("return window.pickerAsked.length") == 1,
                      "the dialog to be asked for")
        self.assertEqual([self.state(), self.text_of("status"), self.shown("save"), self.runs_posted()], before)
        self.assertEqual(self.sink_calls(), [])
        # Cancelled in the middle of its run, a report written as it is
        # made leaves nothing in its file.
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.driver.execute_script("window.chosenName = 'cancelled.out'; window.heldSlices = []; window.piecesSeen = 0")
        self.element("convert-save-as").click()
        self.wait_for(lambda: self.driver.execute_script(
            "return window.piecesSeen > 0 && window.heldSlices.length > 0"), "part of the report to come back")
        self.element("cancel").send_keys(Keys.SPACE)
        self.assertEqual(self.state(), "stopped")
        self.assertEqual(self.text_of("status"), "Stopped: no report was made and nothing was written to "
                                                 "cancelled.out. Press Convert to start again.")
        self.release_slices()
        self.wait_for(lambda: self.sink_calls()[-1:] == ["abort"], "the file's stream to be aborted")
        self.assertNotIn("close", self.sink_calls())
        self.assertEqual(self.driver.execute_async_script(STORED_SIZE, "cancelled.out"), 0)
        # So is one cancelled once the program is done, while the disk is
        # still behind; the worker, which has no more to say meanwhile, is
        # not taken for one that has gone silent.
        self.driver.execute_script("window.sinkCalls = []; window.runsDone = 0; Converter.silenceLimit = 200;"
                                   "window.chosenName = 'cancelled late.out';"
                                   "window.writeGate = new Promise(open => { window.openGate = open; })")
        self.element("convert-save-as").click()
        self.wait_for(lambda: self.driver.execute_script("return window.runsDone") == 1, "the program to be done")
        time.sleep(1.5)
        self.assertEqual(self.state(), "running")
        self.element("cancel").send_keys(Keys.SPACE)
        self.assertEqual(self.text_of("status"), "Stopped: no report was made and nothing was written to "
                                                 "cancelled late.out. Press Convert to start again.")
        self.driver.execute_script("window.writeGate = null; window.openGate()")
        self.wait_for(lambda: self.sink_calls()[-1:] == ["abort"], "the file's stream to be aborted")
        self.assertNotIn("close", self.sink_calls())
        self.assertEqual(self.driver.execute_async_script(STORED_SIZE, "cancelled late.out"), 0)
