# SPDX-License-Identifier: MIT
"""The page for everyone: axe-core finds nothing in any state, the live
regions are rendered while empty, and every control shows its focus."""

import pathlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from harness import ARGUMENTS, EXAMPLES, PageTestCase

class AxeChecks:
    """axe-core, injected into the page by the test (the page itself loads
    nothing), for a PageTestCase: assert_accessible checks the page as it is
    in the light and (Chromium only) the dark scheme."""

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


class Accessibility(AxeChecks, PageTestCase):
    """axe-core finds no violation and leaves nothing for review, in each
    state the page can be in, in both schemes."""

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
        # A success lists the drinks too, and the view is busy until then.
        self.wait_listed()
        self.assert_accessible("after success")
        for part in ("report", "console"):
            self.show_tab(part)
            self.assert_accessible(f"after success, the {part} shown")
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
        # Each by the key that reaches it: Tab, and the arrows among the tabs.
        tab, right = Keys.TAB, Keys.ARROW_RIGHT
        # Convert and save as…, where the browser offers it, follows Convert.
        save_as = ((tab, "convert-save-as"),) if self.driver.execute_script(
            "return typeof showSaveFilePicker === 'function'") else ()
        for key, id in ((None, "change-files"), (Keys.SPACE, "drinks1"), (tab, "drinks2"), (tab, "open-saved"),
                        (tab, "convert"), *save_as, (tab, "save"),
                        (tab, "save-csv"), (tab, "save-json"), (tab, "save-html"), (tab, "codepage"),
                        (tab, "delimiter"),
                        (tab, "tab-drinks"), (right, "tab-report"), (tab, "report"), (None, "tab-report"),
                        (right, "tab-console"), (tab, "console")):
            with self.subTest(id=id):
                if key:
                    ActionChains(self.driver).send_keys(key).perform()
                else:
                    self.driver.execute_script("document.getElementById(arguments[0]).focus()", id)
                self.assertEqual(self.focused(), id)
                outline = self.driver.execute_script(
                    "const style = getComputedStyle(document.activeElement);"
                    "return [style.outlineStyle, parseFloat(style.outlineWidth)]")
                self.assertEqual(outline, ["solid", 3])
