# SPDX-License-Identifier: MIT
"""What a user does with the page besides converting: choosing and dropping
files, cancelling, exporting, the reader's locale, a phone-sized window and
the keyboard."""

import os
import pathlib
import subprocess
import tempfile

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from harness import ARGUMENTS, EXAMPLES, NATIVE_SECONDS, SESSION, PageTestCase, decoded, run_native

class PageBehaviour(PageTestCase):
    """What a user does with the page besides converting, from file://."""

    def expected_report(self):
        return (EXAMPLES / "expected.out").read_bytes()

    def assert_converts_the_sample(self):
        self.convert()
        self.assertEqual(self.text_of("messages"), "")
        # Once listed, the page scrolls to the drinks: a click on Save
        # before then could land where Save was.
        self.wait_listed()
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

    def test_the_first_screen_after_convert_shows_the_search_and_the_first_drink(self):
        # A laptop's window and a phone's, each as big as the page's view.
        for width, height in ((1280, 800), (390, 844)):
            with self.subTest(width=width, height=height):
                self.open_page_at(width, height)
                self.choose("drinks1", EXAMPLES / "drinks1.dat")
                self.choose("drinks2", EXAMPLES / "drinks2.dat")
                # A click: WebKit's driver gives no keys to a button in a frame.
                self.element("convert").click()
                self.wait_for(lambda: self.state() != "running", "the run to end")
                self.wait_listed()
                # The files are one line, and the page has scrolled to the drinks.
                self.assertEqual(self.text_of("folded-files"), "Converted from drinks1.dat and drinks2.dat.")
                self.assertFalse(self.shown("drop-zone"))
                in_view = ("return [document.querySelector('#drinks-list > li'), document.getElementById('drinks-search'),"
                           "        document.activeElement].map(shown => {"
                           "  const box = shown.getBoundingClientRect();"
                           "  return box.height > 0 && box.top >= 0 && box.bottom <= innerHeight; })")
                self.wait_for(lambda: self.driver.execute_script(in_view) == [True, True, True],
                              "the search, the first drink and the focus to be in the window")
                self.assertGreater(self.driver.execute_script("return scrollY"), 0)
                self.assert_focus_after_listing()
                if ARGUMENTS.screenshot:
                    picture = pathlib.Path(ARGUMENTS.screenshot)
                    self.driver.save_screenshot(str(picture.with_name(f"{picture.stem}-{width}x{height}.png")))

    def test_the_folded_files_are_changed_from_their_line_or_by_a_drop(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        for id in ("drinks1", "drinks2", "convert", "convert-save-as", "open-saved"):
            self.assertFalse(self.shown(id), id)
        # Changed from the folded line, and converted again.
        self.element("change-files").click()
        self.assertEqual(self.focused(), "drinks1")
        self.assertFalse(self.shown("folded"))
        warned = self.database(b"A 21 13  3451234 x\r\nB 21 13  3451234 y\r\nC 21 13", b"Shake well.\r\n",
                               name1="mine1.dat", name2="mine2.dat")
        self.choose("drinks1", warned / "mine1.dat")
        self.choose("drinks2", warned / "mine2.dat")
        self.convert()
        self.assertEqual(self.state(), "warned")
        self.assertEqual(self.text_of("folded-files"), "Converted from mine1.dat and mine2.dat.")
        # Dropped on the page once it has folded: taken, unfolded, and converted.
        self.drop(EXAMPLES / "drinks1.dat", EXAMPLES / "drinks2.dat")
        self.assertTrue(self.shown("drop-zone"))
        self.assertEqual(self.text_of("hint"), "Both files are chosen: press Convert.")
        self.assert_converts_the_sample()
        self.assertEqual(self.text_of("folded-files"), "Converted from drinks1.dat and drinks2.dat.")

    def test_the_drinks_are_shown_first_and_the_keyboard_reaches_them(self):
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.wait_listed()
        # In the window as the run leaves it, below the summary and Save,
        # which has the focus: the drinks' tab and their search.
        self.assertEqual(self.focused(), "save")
        self.assertEqual(self.element("tab-drinks").get_attribute("aria-selected"), "true")
        self.assertEqual(self.driver.execute_script(
            "return ['status', 'tab-drinks', 'drinks-search'].map(id => {"
            "  const box = document.getElementById(id).getBoundingClientRect();"
            "  return box.height > 0 && box.top >= 0 && box.top < innerHeight; })"), [True, True, True])
        # The report and the console are a tab away.
        for part in ("report", "console"):
            with self.subTest(part=part):
                self.assertTrue(self.shown(f"tab-{part}"))
                self.assertFalse(self.shown(part))
        # Tab alone goes from Save to the drinks, and the search takes what is typed.
        reached = []
        while self.focused() != "drinks-search" and len(reached) < 10:
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.append(self.focused())
        self.assertEqual(reached, ["save-csv", "save-json", "save-html", "codepage", "delimiter", "tab-drinks",
                                   "drinks-search"])
        ActionChains(self.driver).send_keys("hot").perform()
        self.wait_for(lambda: self.text_of("drinks-count") == "Showing 2 of 24 drinks", "the hot drinks")
        # A second Convert, the report chosen meanwhile, ends on the drinks again.
        self.show_tab("report")
        self.element("change-files").click()
        self.start_held_run()
        self.release_runs()
        self.wait_for(lambda: self.state() != "running", "the second run to end")
        self.assertEqual(self.element("tab-drinks").get_attribute("aria-selected"), "true")
        self.assertTrue(self.shown("drinks-view") and not self.shown("report"))

    def test_a_refused_file_is_said_where_it_was_dropped(self):
        bad = pathlib.Path(self.work, "drinks.json")
        bad.write_bytes(b"Shake well.\r\n")
        notes = pathlib.Path(self.work, "notes.txt")
        notes.write_bytes(b"x\r\n")
        refusal = ("drinks.json is not a drinks file that drinkconv wrote (JSON of format drinkconv-1): "
                   "nothing else has changed.")
        not_taken = "Not taken: notes.txt (the page takes drinks1.dat and drinks2.dat, or copies of them)."
        # Dropped on the drinks: said there, by the view or just above it.
        self.drop(bad, on="drinks-view")
        self.wait_for(lambda: self.text_of("drinks-note") == refusal, "the view to refuse the file")
        self.drop(notes, on="drinks-view")
        # The new refusal replaces the old: the empty view says again how to fill it.
        self.assertEqual((self.text_of("drinks-drop-note"), self.text_of("drinks-note")),
                         (not_taken, "Convert a database, or open a saved drinks file, to list its drinks here."))
        self.assertEqual(self.text_of("hint"), "")
        # Dropped beside the files: said there, in a live region of the drop zone.
        self.drop(bad)
        self.wait_for(lambda: self.text_of("hint") == refusal, "the hint to refuse the file")
        self.assertEqual(self.text_of("drinks-drop-note"), "")
        self.assertEqual(self.driver.execute_script(
            "const hint = document.getElementById('hint');"
            "return [hint.getAttribute('role'), hint.closest('.drop-zone') !== null]"), ["status", True])
        self.drop(notes, bad)
        self.wait_for(lambda: self.text_of("hint") == f"{not_taken} {refusal}", "the hint to refuse both")
        self.assertEqual((self.state(), self.view_state(), self.runs_posted()), ("idle", "empty", 0))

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
        for id in ("save", "save-csv", "save-json", "save-html", "cancel", "report", "progress"):
            self.assertFalse(self.shown(id), id)
        # The stopped run's worker is gone: handing it the run now does
        # nothing, and a fresh worker takes the next run.
        self.release_runs()
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.assert_converts_the_sample()
        self.assertEqual(self.text_of("console"), "Drink data converter" + "." * 24)

    def test_cancel_in_the_middle_of_a_streamed_run_leaves_no_report(self):
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.start_streamed_run()
        self.element("cancel").send_keys(Keys.SPACE)
        self.assertEqual(self.state(), "stopped")
        self.assertEqual(self.text_of("status"), "Stopped: no report was made. Press Convert to start again.")
        for id in ("save", "save-csv", "save-json", "save-html", "report", "report-box"):
            self.assertFalse(self.shown(id), id)
        # The slices the ended worker waited for change nothing, and the
        # pieces it gave went with it: the next report is the next run's
        # alone.
        self.release_slices()
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.assert_converts_the_sample()

    def test_a_worker_ended_in_the_middle_of_a_run_ends_it_with_a_sentence(self):
        directory = self.large_database()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.start_streamed_run()
        # As the browser ends a worker that wants more memory than it may
        # have: no error, no message, nothing more from it.
        self.driver.execute_script("window.runWorker.terminate()")
        self.release_slices()
        self.wait_for(lambda: self.state() != "running", "the page to notice the silence")
        self.assertEqual(self.state(), "failed")
        self.assertEqual(self.text_of("status"),
                         "The converter stopped answering, perhaps for want of memory: nothing was made. "
                         "Close other tabs, reload the page and convert again.")
        self.assertEqual(self.focused(), "status")
        for id in ("save", "save-csv", "save-json", "save-html", "report", "cancel", "progress"):
            self.assertFalse(self.shown(id), id)
        # A fresh worker takes the next run.
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.assert_converts_the_sample()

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

    def test_a_report_the_browser_did_not_keep_is_not_offered(self):
        # As Chromium refuses a Blob's parts when its storage is full or not
        # yet sized: the Blob still gives its size, but none of it reads.
        self.driver.execute_script("""
            const arrayBuffer = Blob.prototype.arrayBuffer;
            window.refuseKeeping = true;
            Blob.prototype.arrayBuffer = function () {
              return window.refuseKeeping && this.size === 1 && !(this instanceof File)
                ? Promise.reject(new DOMException('refused', 'NotReadableError')) : arrayBuffer.call(this);
            };""")
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "failed")
        self.assertEqual(self.text_of("status"),
                         "The browser could not keep what the converter wrote, perhaps for want of disk space: "
                         "nothing can be saved. Free some space, reload the page and convert again.")
        self.assertEqual(self.focused(), "status")
        for id in ("save", "save-csv", "save-json", "save-html", "report"):
            self.assertFalse(self.shown(id), id)
        self.driver.execute_script("window.refuseKeeping = false")
        self.assert_converts_the_sample()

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
        for id in ("convert", "save", "save-csv", "save-json", "save-html", "codepage", "delimiter"):
            self.assertFalse(self.element(id).is_enabled(), id)
        self.assertIn("decoded from DOS code page 850 (Europe)", self.text_of("export-note"))
        self.element("cancel").send_keys(Keys.SPACE)
        self.assertEqual(self.state(), "stopped")
        self.assertEqual(self.text_of("status"), "Stopped: drinks.csv was not made.")
        self.assertEqual(self.focused(), "status")
        self.assertFalse(self.shown("cancel"))
        self.assertEqual(self.text_of("report"), decoded(self.expected_report(), "cp850"))
        for id in ("save", "save-csv", "save-json", "save-html", "codepage", "delimiter"):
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
        self.assertEqual(self.text_of("messages"), "drinkconv: drinks2.dat: No such file or directory")
        self.assertEqual(self.text_of("status"),
                         "drinks2.dat could not be read (No such file or directory): choose it again.")
        self.assertEqual(self.focused(), "status")
        self.assertEqual(os.listdir(self.downloads), [])
        self.assertEqual(self.text_of("report"), decoded(self.expected_report(), "cp437"))
        self.assertEqual(self.saved_report(len(self.expected_report())), self.expected_report())

    def test_a_file_the_browser_cannot_read_says_to_choose_it_again(self):
        directory = self.database((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes())
        self.choose("drinks1", directory / "drinks1.dat")
        # Chosen, then gone before the run: the browser says it is not found,
        # and the program finds no such file.
        (directory / "drinks1.dat").unlink()
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.assertEqual(self.state(), "failed")
        self.assertEqual(self.text_of("messages"), "drinkconv: drinks1.dat: No such file or directory")
        self.assertEqual(self.text_of("status"),
                         "drinks1.dat could not be read (No such file or directory): choose it again.")
        self.assertEqual(self.focused(), "status")
        for id in ("save", "save-csv", "save-json", "save-html", "delimiter", "export-note", "report"):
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
        # So do the drinks, listed below the report: cards, chips and facets.
        self.wait_for(lambda: self.driver.execute_script(
            "return document.getElementById('drinks-view').dataset.view") == "listed", "the drinks to be listed")
        self.assertEqual(self.driver.execute_script(overflow)[1], 0)
        # Each word of the banner is on one line: the dots after it wrap
        # instead.
        self.show_tab("console")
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
            self.show_tab("drinks")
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
            "return ['save-csv', 'save-json', 'save-html', 'delimiter'].map(id => document.getElementById("
            "  document.getElementById(id).getAttribute('aria-describedby')).textContent)"),
            ["drinks.csv, drinks.json and drinks.html are in UTF-8, decoded from DOS code page 850 (Europe), "
             "as the report is shown; drinks.csv separates its fields by tabs."] * 4)
        # The files, folded into one line before Save, unfold from it.
        self.driver.execute_script("document.getElementById('save').focus()")
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.focused(), "change-files")
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.assertEqual(self.focused(), "drinks1")
        # Convert and save as…, where the browser offers it, follows Convert.
        save_as = ["convert-save-as"] if self.shown("convert-save-as") else []
        reached = []
        for _ in range(11 + len(save_as)):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            reached.append(self.focused())
        # The drinks come first, after the choices of the exports.
        self.assertEqual(reached, ["drinks2", "open-saved", "convert", *save_as, "save", "save-csv", "save-json",
                                   "save-html", "codepage", "delimiter", "tab-drinks", "drinks-search"])
        # The arrow keys go from tab to tab, and Tab into the part shown.
        for key, tab, inside in ((Keys.ARROW_RIGHT, "tab-report", "report"), (Keys.ARROW_RIGHT, "tab-console", "console"),
                                 (Keys.HOME, "tab-drinks", "drinks-search"), (Keys.ARROW_LEFT, "tab-console", "console"),
                                 (Keys.END, "tab-console", "console"),
                                 (Keys.ARROW_RIGHT, "tab-drinks", "drinks-search")):
            with self.subTest(key=key, tab=tab):
                self.driver.execute_script(
                    "document.querySelector('[role=tab][aria-selected=true]').focus()")
                ActionChains(self.driver).send_keys(key).perform()
                self.assertEqual(self.focused(), tab)
                ActionChains(self.driver).send_keys(Keys.TAB).perform()
                self.assertEqual(self.focused(), inside)
        # The report is taller than its box, and the keyboard scrolls it.
        self.show_tab("report")
        self.press_in("report", Keys.END)
        self.wait_for(lambda: self.driver.execute_script("return document.getElementById('report').scrollTop") > 0,
                      "the report to scroll")
