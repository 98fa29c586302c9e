# SPDX-License-Identifier: MIT
"""The drinks view (view/): every drink the program's JSON export holds,
shown as the program wrote it, searched, narrowed by facets with their
counts, sorted, printed as cards and opened from a saved file, from the
keyboard and for everyone."""

import json
import pathlib
import subprocess
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import behaviour_test
from accessibility_test import AxeChecks
from harness import ARGUMENTS, CODECS, EXAMPLES, NATIVE_SECONDS, PageTestCase, decoded, limit_file_size, run_native

FIELDS = ("drink_type", "temperature", "serve_at", "seasons")
LEGENDS = {"drink_type": "Drink type", "temperature": "Temperature", "serve_at": "Serve at", "seasons": "Season"}

# Every card the view shows, read from the screen: the list is windowed,
# so the page is scrolled from the list's start a half view at a time,
# letting a frame pass for the cards to be put in, until the list's end. Keyed by the card's place in the
# list, in list order.
READ_CARDS = """
const done = arguments[arguments.length - 1];
const list = document.getElementById('drinks-list');
const frame = () => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve, 0)));
const cards = new Map();
const read = () => {
  for (const item of list.querySelectorAll('li.drink')) {
    const text = selector => { const node = item.querySelector(selector); return node ? node.textContent : null; };
    const fields = {};
    for (const key of arguments[0]) {
      const group = item.querySelector(`[data-field="${key}"]`);
      fields[key] = group ? Array.from(group.querySelectorAll('.chip'), chip => chip.textContent) : [];
    }
    cards.set(Number(item.getAttribute('aria-posinset')), {
      record: Number(text('.drink-number').replace(/\\D/g, '')), name: text('.drink-name'), ...fields,
      text: text('.drink-text'), notes: text('.drink-notes'),
      marks: Array.from(item.querySelectorAll('.drink-mark'), mark => mark.textContent)});
  }
};
(async () => {
  if (list.hidden) { done([]); return; }
  const start = scrollY;
  scrollTo(0, scrollY + list.getBoundingClientRect().top);
  await frame();
  read();
  for (let step = 0; step < 100000 && list.getBoundingClientRect().bottom > innerHeight; ++step) {
    const before = scrollY;
    scrollBy(0, innerHeight / 2);
    await frame();
    read();
    if (scrollY === before) break;
  }
  scrollTo(0, start);
  await frame();
  done(Array.from(cards.keys()).sort((a, b) => a - b).map(place => cards.get(place)));
})();
"""

# The facets as they stand: for each field, each label's count, whether it
# is chosen and whether it is disabled, and whether it is on the screen.
READ_FACETS = """
const facets = {};
for (const set of document.querySelectorAll('#drinks-view fieldset')) {
  const labels = {};
  for (const line of set.querySelectorAll('label.facet')) {
    const box = line.querySelector('input');
    labels[line.querySelector('.facet-label').textContent] = {
      count: Number(line.querySelector('.facet-count').textContent.replace(/\\D/g, '')),
      checked: box.checked, disabled: box.disabled, shown: line.getBoundingClientRect().height > 0};
  }
  facets[set.querySelector('legend').textContent] = labels;
}
return facets;
"""


def drink(record):
    """What a card shows of a record of drinks.json."""
    return {key: record[key] for key in ("record", "name", *FIELDS, "text", "notes")}


def hostile_database():
    """Text that would be markup or script if it were taken for HTML, quotes
    of every kind, and every byte value, in names, text and notes."""
    every_byte = bytes(b for b in range(256) if b not in b"\x1a\r\n123456789")
    hostile = b"</script><script>window.ran = 1</script><img src=x onerror=\"window.ran = 2\"> '\"` &amp; <!-- "
    drinks1 = (b"A" + hostile + b" 21 13  3451234 " + hostile + b"\r\n" +
               b"B" + every_byte + b" 3  3   7800004 " + every_byte + b"\r\n")
    drinks2 = hostile + b"\r\n" + every_byte + b"\r\n"
    return drinks1, drinks2


# The view's order by name of names made of pieces where locales differ
# (letters some join into one, as ch, aa and ll, or order apart, as ö, y
# and I; spaces, marks, case; numbers short, long and led by zeros), some
# of letters, digits and spaces alone, against the collator's own sort, in
# each locale given: where the first differs, by locale.
SORT_IN_LOCALES = """
const locales = arguments[0];
const pieces = ['a', 'b', 'c', 'h', 'ch', 'CH', 'aa', 'y', 'i', 'I', '\u0131', 'k', 'z', 'Z', 'v', 'w', 'o', '\u00f6',
                '\u00d6', 'e', '\u00e9', 'll', 'ss', '\u00df', '\u00e6', ' ', '  ', '-', "'", '.', '&', '0', '00', '7', '9',
                '10', '999999999', '1000000000', '12345678901'];
let seed = 1;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
const differing = {};
for (const locale of locales) {
  for (const plain of [false, true]) {
    const name = Array.from({length: 4000}, () => {
      const text = Array.from({length: 1 + Math.floor(random() * 6)}, () => pieces[Math.floor(random() * pieces.length)]).join('');
      return plain ? text.replace(/[^A-Za-z0-9 ]/g, 'q') : text;
    });
    const drinks = {count: name.length, name, text: name.map(() => 't'), notes: name.map(() => '')};
    const collator = new Intl.Collator(locale, {numeric: true});
    const index = {};
    for (const steps of [DrinksIndex.fold(drinks, index), DrinksIndex.sortByName(drinks, index, collator)]) {
      while (!steps.next().done) {}
    }
    const expected = name.map((_, at) => at).sort((a, b) => collator.compare(name[a], name[b]) || a - b);
    const at = expected.findIndex((drink, place) => index.byName[place] !== drink);
    if (at >= 0) {
      differing[`${locale}${plain ? ', plain names' : ''}`] = [name[expected[at]], name[index.byName[at]]];
    }
  }
}
return differing;
"""


class DrinksView(AxeChecks, PageTestCase):
    """The drinks view in the page, from file://."""

    def converted(self, directory):
        """Converts the database in `directory` and waits for its drinks."""
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.assertIn(self.state(), ("converted", "warned"), self.text_of("status"))
        self.wait_listed()

    def cards(self):
        return self.driver.execute_async_script(READ_CARDS, FIELDS)

    def facets(self):
        return self.driver.execute_script(READ_FACETS)

    def assert_shows(self, records):
        shown = self.cards()
        self.assertEqual([{key: card[key] for key in drink(card)} for card in shown], [drink(r) for r in records])
        return shown

    def assert_count(self, shown, total):
        expected = f"Showing {self.number(shown)} of {self.number(total)} drink{'' if total == 1 else 's'}"
        self.wait_for(lambda: self.text_of("drinks-count") == expected, f"the count to say {expected!r}")

    def toggle(self, field, label):
        """Checks or unchecks a label, from the keyboard."""
        box = self.driver.execute_script(
            "for (const set of document.querySelectorAll('#drinks-view fieldset')) {"
            "  if (set.querySelector('legend').textContent !== arguments[0]) continue;"
            "  for (const line of set.querySelectorAll('label.facet'))"
            "    if (line.querySelector('.facet-label').textContent === arguments[1]) return line.querySelector('input');"
            "}", LEGENDS[field], label)
        self.assertIsNotNone(box, f"no facet {label} in {field}")
        self.assertTrue(box.is_enabled())
        box.send_keys(Keys.SPACE)

    def search(self, text):
        """Types `text` into the search box, in place of what it held."""
        box = self.element("drinks-search")
        box.send_keys(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE)
        if text:
            box.send_keys(text)

    def expected_facets(self, records, chosen, matches=lambda record: True):
        """Datasette's counts: for each label, the drinks that every filter
        but its own group's leaves with it."""
        def passes(record, skip):
            return matches(record) and all(
                not chosen.get(field) or set(record[field]) & chosen[field] for field in FIELDS if field != skip)
        counts = {}
        for field in FIELDS:
            labels = sorted({label for record in records for label in record[field]})
            counts[LEGENDS[field]] = {
                label: sum(1 for record in records if label in record[field] and passes(record, field))
                for label in labels}
        return counts

    def assert_facets(self, records, chosen, matches=lambda record: True):
        facets = self.facets()
        expected = self.expected_facets(records, chosen, matches)
        self.assertEqual({legend: sorted(labels) for legend, labels in facets.items()},
                         {legend: sorted(labels) for legend, labels in expected.items()})
        for legend, labels in expected.items():
            for label, count in labels.items():
                state = facets[legend][label]
                checked = label in chosen.get(next(f for f in FIELDS if LEGENDS[f] == legend), ())
                self.assertEqual((state["count"], state["checked"]), (count, checked), (legend, label))
                # A label no drink would have stays, disabled.
                self.assertTrue(state["shown"])
                self.assertEqual(state["disabled"], count == 0 and not checked, (legend, label))

    def test_every_drink_shown_is_the_record_the_program_writes(self):
        self.assertEqual(self.view_state(), "empty")
        sample = json.loads(self.native_export(EXAMPLES, "json"))
        self.converted(EXAMPLES)
        self.assert_shows(sample["records"])
        self.assert_count(24, 24)
        # A generated database, and the drinks in the other code pages the
        # report can be shown in.
        generated = pathlib.Path(self.work, "generated")
        generated.mkdir()
        subprocess.run([ARGUMENTS.make_database, str(40 * 1024), str(generated)], check=True,
                       timeout=NATIVE_SECONDS, preexec_fn=limit_file_size)
        self.converted(generated)
        self.assert_shows(json.loads(self.native_export(generated, "json"))["records"])
        expected = json.loads(self.native_export(generated, "json", "1252"))["records"]
        self.show_report_as("1252")
        self.wait_for(lambda: self.cards()[0]["text"] == expected[0]["text"], "the drinks in Windows-1252")
        self.assert_shows(expected)

    def test_hostile_text_is_shown_whole_and_nothing_of_it_runs(self):
        directory = self.database(*hostile_database())
        self.converted(directory)
        for code_page in CODECS:
            with self.subTest(code_page=code_page):
                expected = json.loads(self.native_export(directory, "json", code_page))["records"]
                self.show_report_as(code_page)
                self.wait_for(lambda: self.cards() and self.cards()[1]["text"] == expected[1]["text"],
                              f"the drinks in {code_page}")
                self.assert_shows(expected)
                self.assertIn("</script>", self.cards()[0]["name"])
                self.assertEqual(self.driver.execute_script(
                    "return [window.ran, document.querySelectorAll('#drinks-view img, #drinks-view script').length]"),
                    [None, 0])
        self.search("onerror")
        self.assert_count(1, 2)

    def test_search_ignores_case_and_accents_as_the_user_types(self):
        # 0x94 is o with diaeresis in code page 437.
        directory = self.database(b"Gl\x94gg 9  3   7800004 Red wine, cloves, cinnamon\r\n"
                                  b"Hot Toddy 3  3   7800004 Whisky, honey, lemon\r\n"
                                  b"Margarita 21 13  3451234 Tequila, triple sec\r\n",
                                  b"Warm gently.\r\nServe in a mug.\r\nShake with ice.\r\n")
        self.converted(directory)
        records = json.loads(self.native_export(directory, "json"))["records"]
        self.assertEqual(records[0]["name"], "Gl\u00f6gg")
        for query, names in (("glogg", ["Gl\u00f6gg"]), ("GLÖGG", ["Gl\u00f6gg"]), ("mug", ["Hot Toddy"]),
                             ("honey lemon", ["Hot Toddy"]), ("shake TEQUILA", ["Margarita"]), ("", None)):
            with self.subTest(query=query):
                self.search(query)
                wanted = [r for r in records if names is None or r["name"] in names]
                self.assert_shows(wanted)
                self.assert_count(len(wanted), 3)
        self.search("glo")
        self.assert_shows(records[:1])
        self.element("drinks-search").send_keys("x")
        self.assertEqual(self.view_state(), "no-match")
        self.assertTrue(self.driver.execute_script(
            "return document.querySelector('.drinks-no-match').getClientRects().length > 0"))
        self.assert_count(0, 3)

    def test_the_drinks_and_the_report_are_shown_in_the_code_page_their_text_reads_best_in(self):
        sample = ((EXAMPLES / "drinks1.dat").read_bytes(), (EXAMPLES / "drinks2.dat").read_bytes())
        databases = (
            ("the sample", sample, "437"),
            ("Latin-1", (b"Pi\xf1a Colada 12 2   9311200 Cr\xe8me br\xfbl\xe9e\r\n", b"Gl\xf6gg\r\n"), "latin1"),
            ("Windows-1252", (b"Planter\x92s Punch 21 13  3451234 Cr\xe8me br\xfbl\xe9e\r\n", b"Caf\xe9\r\n"),
             "1252"),
            ("code page 850", (b"Lim\xc6o 21 13  3451234 Cacha\x87a\r\n", b"Sm\x9brrebr\x9bd, caf\x82\r\n"), "850"),
            # Windows text with curly quotes by its words and the euro, and
            # UTF-8 as an editor saves it today.
            ("Windows-1252 quotes", (b"Le Caf\xe9 21 13  3451234 \x93Grand\x94 cru\r\n", b"Costs \x805\r\n"), "1252"),
            ("UTF-8", (b"Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e 21 13  3451234 Pi\xc3\xb1a \xe2\x80\x9cfine\xe2\x80\x9d\r\n",
                       b"Sch\xc3\xbctteln\r\n"), "utf8"),
            ("ASCII alone", (b"Margarita 21 13  3451234 Tequila, lime\r\n", b"Shake well.\r\n"), "437"),
        )
        for name, (drinks1, drinks2), code_page in databases:
            with self.subTest(database=name):
                # The page chosen before must not carry over to the next report.
                self.driver.execute_script(
                    "const select = document.getElementById('codepage'); select.value = arguments[0];"
                    "select.dispatchEvent(new Event('change'));", "1252" if code_page == "437" else "437")
                directory = self.database(drinks1, drinks2)
                self.converted(directory)
                native = json.loads(self.native_export(directory, "json", code_page="auto"))
                self.assertEqual(native["code_page"], code_page)
                self.wait_for(lambda: self.driver.execute_script(
                    "return document.getElementById('codepage').value") == code_page,
                    f"the page to choose {code_page}")
                self.wait_listed()
                self.assert_shows(native["records"])
                self.assertIn("which its accented letters read best in", self.text_of("export-note"))
                self.wait_for(lambda: self.driver.execute_script(
                    "return !document.getElementById('report').hasAttribute('aria-busy')"), "the report to be decoded")
                report = run_native(self.database(drinks1, drinks2))[0]
                self.assertEqual(self.text_of("report"), decoded(report, CODECS[code_page]))
        # A database larger than a slice is read to its Ctrl-Z, and then
        # again from its start, while slices past the Ctrl-Z are on their way.
        generated = self.large_database()
        drinks1 = (generated / "drinks1.dat").read_bytes()
        end = drinks1.index(b"\r\n", 1024 * 1024) + 2
        directory = self.database(drinks1[:end] + b"\x1a" + drinks1[end:], (generated / "drinks2.dat").read_bytes())
        native = json.loads(self.native_export(directory, "json", code_page="auto", lines_left=True))
        self.converted(directory)
        self.wait_for(lambda: self.driver.execute_script(
            "return document.getElementById('codepage').value") == native["code_page"], "the page to choose")
        self.assert_count(len(native["records"]), len(native["records"]))
        # A new user finds the sample's Pi\u00f1a Colada without its accent.
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.wait_listed()
        self.search("pina")
        self.assertEqual([card["name"] for card in self.cards()], ["Pi\u00f1a Colada"])

    def test_facets_narrow_and_count_what_the_other_filters_leave(self):
        records = json.loads(self.native_export(EXAMPLES, "json"))["records"]
        self.converted(EXAMPLES)
        self.assert_facets(records, {})
        chosen = {}
        # The hot winter drinks, in two clicks; then "or" within a group.
        for field, label in (("temperature", "Hot"), ("seasons", "Winter"), ("temperature", "Cold"),
                             ("drink_type", "Cocktail")):
            with self.subTest(add=(field, label)):
                self.toggle(field, label)
                chosen.setdefault(field, set()).add(label)
                wanted = [r for r in records if all(set(r[f]) & chosen[f] for f in chosen)]
                self.assertTrue(0 < len(wanted) < 24)
                self.assert_shows(wanted)
                self.assert_count(len(wanted), 24)
                self.assert_facets(records, chosen)
        self.assertEqual(self.view_state(), "filtered")
        # With the search too.
        self.search("lime")
        matches = lambda record: "lime" in f"{record['name']}\n{record['text']}\n{record['notes']}".lower()
        self.assert_facets(records, chosen, matches)
        self.assert_shows([r for r in records if matches(r) and all(set(r[f]) & chosen[f] for f in chosen)])
        # Unchecking gives the group's drinks back.
        self.toggle("temperature", "Cold")
        chosen["temperature"].discard("Cold")
        self.assert_facets(records, chosen, matches)
        # Clear filters resets every label and the search.
        self.element("drinks-clear").send_keys(Keys.SPACE)
        self.assert_shows(records)
        self.assert_count(24, 24)
        self.assert_facets(records, {})
        self.assertEqual(self.element("drinks-search").get_attribute("value"), "")
        self.assertEqual(self.focused(), "drinks-search")
        self.assertFalse(self.element("drinks-clear").is_enabled())

    def test_a_label_no_drink_has_is_disabled_and_stays(self):
        self.converted(EXAMPLES)
        records = json.loads(self.native_export(EXAMPLES, "json"))["records"]
        self.toggle("drink_type", "Coffee")
        chosen = {"drink_type": {"Coffee"}}
        self.assert_facets(records, chosen)
        zero = [label for label, state in self.facets()["Temperature"].items() if state["count"] == 0]
        self.assertTrue(zero)
        self.assertTrue(all(self.facets()["Temperature"][label]["disabled"] for label in zero))

    def test_sort_by_name_follows_the_readers_locale(self):
        # 0x99 is O with diaeresis in code page 437: after Z in Swedish,
        # beside O in German.
        drinks1 = b"".join(name + b" 2  1   3000000 x\r\n" for name in (b"Zombie", b"\x99l Punch", b"apple", b"Oak"))
        for locale, order in (("sv-SE", ["apple", "Oak", "Zombie", "\u00d6l Punch"]),
                              ("de-DE", ["apple", "Oak", "\u00d6l Punch", "Zombie"])):
            with self.subTest(locale=locale):
                behaviour_test.PageBehaviour.open_page_in_locale(self, locale)
                self.converted(self.database(drinks1, b"a\r\nb\r\nc\r\nd\r\n"))
                self.assertEqual([card["record"] for card in self.cards()], [1, 2, 3, 4])
                self.driver.execute_script(
                    "const select = document.getElementById('drinks-sort'); select.value = 'name';"
                    "select.dispatchEvent(new Event('change'));")
                self.assertEqual([card["name"] for card in self.cards()], order)

    def test_the_order_by_name_is_the_collators_in_every_locale(self):
        # The locales whose collator orders plain names as their keys do,
        # and those that do not (joining letters, ordering a letter apart,
        # passing over spaces, dotting the I).
        locales = ["en-US", "sv-SE", "de-DE", "fr-CA", "ja-JP", "cs-CZ", "da-DK", "th-TH", "tr-TR", "lt-LT"]
        self.assertEqual(self.driver.execute_script(SORT_IN_LOCALES, locales), {})

    def test_the_view_works_from_the_keyboard_alone(self):
        self.converted(EXAMPLES)
        self.assertEqual(self.focused(), "save")
        # Forward from Save to the search, by Tab alone.
        actions = ActionChains(self.driver)
        for _ in range(40):
            if self.focused() == "drinks-search":
                break
            actions.send_keys(Keys.TAB).perform()
        self.assertEqual(self.focused(), "drinks-search")
        ActionChains(self.driver).send_keys("hot").perform()
        self.assert_count(2, 24)
        visited = []
        for _ in range(40):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            focused = self.driver.execute_script(
                "const focused = document.activeElement; const style = getComputedStyle(focused);"
                "return [focused.id || focused.type || focused.tagName, style.outlineStyle, parseFloat(style.outlineWidth)]")
            visited.append(focused[0])
            self.assertEqual(focused[1:], ["solid", 3], focused[0])
            if focused[0] == "checkbox" and self.driver.execute_script(
                    "return document.activeElement.value === 'Winter' && !document.activeElement.disabled"):
                ActionChains(self.driver).send_keys(Keys.SPACE).perform()
            if focused[0] == "drinks-print":
                break
        self.assertIn("drinks-sort", visited)
        self.assertIn("drinks-clear", visited)
        self.assertIn("checkbox", visited)
        self.assertEqual(visited[-1], "drinks-print")
        # Hot Toddy and Irish Coffee are both winter drinks.
        self.assert_count(2, 24)
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.focused(), "drinks-clear")
        ActionChains(self.driver).send_keys(Keys.SPACE).perform()
        self.assert_count(24, 24)
        self.assertEqual(self.focused(), "drinks-search")
        # The page scrolls from the keyboard, and the cards come in.
        self.driver.execute_script("scrollTo(0, 0)")
        self.wait_for(lambda: self.driver.execute_script(
            "return document.querySelector('li[aria-posinset=\"24\"]') === null"), "the last drink to be left out")
        for _ in range(40):
            if self.focused() == "drinks-print":
                break
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
        ActionChains(self.driver).send_keys(Keys.END).perform()
        self.wait_for(lambda: self.driver.execute_script(
            "return scrollY > 0 && document.querySelector('li[aria-posinset=\"24\"]') !== null"),
            "the page to scroll to the last drink")

    def test_print_lays_out_the_drinks_shown_as_cards_and_nothing_else(self):
        records = json.loads(self.native_export(EXAMPLES, "json"))["records"]
        self.converted(EXAMPLES)
        self.toggle("temperature", "Hot")
        wanted = [drink(r) for r in records if "Hot" in r["temperature"]]
        self.driver.execute_script("window.printed = 0; window.print = () => { window.printed += 1; };")
        self.element("drinks-print").send_keys(Keys.SPACE)
        self.assertEqual(self.driver.execute_script("return window.printed"), 1)
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('.drinks-print li').length"),
                         len(wanted))
        self.only_in_chromium("WebKit's driver cannot emulate print media; the cards to print are counted above")
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        try:
            printed = self.driver.execute_script(
                "const shown = node => node.getClientRects().length > 0;"
                "const cards = Array.from(document.querySelectorAll('.drinks-print li'));"
                "return {cards: cards.filter(shown).map(card => [card.querySelector('.drink-name').textContent,"
                "         getComputedStyle(card).breakInside]),"
                "  others: ['convert', 'drinks1', 'status', 'console-box', 'report-box', 'drinks-search', 'drinks-print',"
                "           'drinks-clear', 'drinks-list', 'open-saved', 'drinks-count']"
                "         .filter(id => shown(document.getElementById(id))),"
                "  headings: Array.from(document.querySelectorAll('h1, h2')).filter(shown).length}")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        self.assertEqual(printed, {"cards": [[w["name"], "avoid"] for w in wanted], "others": [], "headings": 0})

    def test_a_saved_file_opens_without_converting(self):
        saved = pathlib.Path(self.work, "saved")
        saved.mkdir()
        generated = self.database(*hostile_database())
        (saved / "my drinks.json").write_bytes(self.native_export(generated, "json", "850"))
        (saved / "drinks.json").write_bytes(self.native_export(EXAMPLES, "json"))
        self.choose("open-saved", saved / "my drinks.json")
        self.wait_listed()
        self.assert_shows(json.loads((saved / "my drinks.json").read_bytes())["records"])
        self.assertEqual(self.text_of("drinks-source"), "The drinks saved in my drinks.json.")
        # Dropped on the page, among the database's files.
        self.drop(saved / "drinks.json")
        self.wait_for(lambda: self.cards() and self.cards()[0]["name"] == "Margarita", "the dropped file's drinks")
        self.assert_shows(json.loads(self.native_export(EXAMPLES, "json"))["records"])
        self.assertEqual(self.text_of("hint"), "")
        self.assertEqual(self.runs_posted(), 0)
        self.assertEqual(self.state(), "idle")

    def test_a_file_that_is_not_a_drinks_file_says_so_and_changes_nothing(self):
        self.converted(EXAMPLES)
        self.toggle("seasons", "Winter")
        before = self.cards()
        report = self.text_of("report")
        good = json.loads(self.native_export(EXAMPLES, "json"))
        broken_record = dict(good, records=good["records"][:1] + [dict(good["records"][1], seasons="Winter")])
        bad = pathlib.Path(self.work, "bad")
        bad.mkdir()
        for name, content in (("notes.json", b"Shake well.\r\n"), ("other.json", b'{"format": "other-1"}'),
                              ("broken.json", json.dumps(broken_record).encode()),
                              ("cut.json", self.native_export(EXAMPLES, "json")[:-40])):
            with self.subTest(name=name):
                (bad / name).write_bytes(content)
                self.choose("open-saved", bad / name)
                sentence = (f"{name} is not a drinks file that drinkconv wrote (JSON of format drinkconv-1): "
                            "nothing else has changed.")
                self.wait_for(lambda: self.text_of("drinks-note") == sentence, "the sentence")
                self.assertEqual(self.cards(), before)
                self.assertEqual(self.view_state(), "filtered")
                self.assertEqual(self.text_of("report"), report)

    def test_a_million_drinks_are_listed_searched_and_scrolled_to_the_end(self):
        drinks = 1000000
        # Each drink named by its number, in letters (a name holds no digit),
        # so that a search finds one alone.
        name = lambda number: "Drink " + str(number).translate(str.maketrans("0123456789", "abcdefghij"))
        directory = self.database("".join(f"{name(number)} 21 13  3451234 x\r\n"
                                          for number in range(1, drinks + 1)).encode(), b"n\r\n" * drinks)
        self.converted(directory)
        self.assert_count(drinks, drinks)
        self.assertEqual(self.driver.execute_script(
            "return document.querySelector('#drinks-list li').getAttribute('aria-setsize')"), str(drinks))
        # The list stands in less height than the engines lay out, and its
        # end is reached: the page scrolled to its end, the last card is in it.
        self.assertLess(self.driver.execute_script("return document.getElementById('drinks-list').offsetHeight"),
                        33554431)
        self.driver.execute_script("scrollTo(0, document.documentElement.scrollHeight)")
        last = f"li[aria-posinset=\"{drinks}\"]"
        self.wait_for(lambda: self.driver.execute_script(
            f"return document.querySelector('{last}') !== null"), "the last drink to be shown")
        self.assertEqual(self.driver.execute_script(
            f"return document.querySelector('{last} .drink-name').textContent"), name(drinks))
        self.driver.execute_script("scrollTo(0, 0)")
        self.search(name(765432).lower())
        self.assert_count(1, drinks)
        self.assertEqual([card["name"] for card in self.cards()], [name(765432)])
        self.toggle("temperature", "Hot")
        self.assert_count(1, drinks)
        self.search("")
        self.assert_count(drinks, drinks)

    def numbered_database(self, drinks, text="x"):
        """`drinks` drinks, each named by its number in letters (a name
        holds no digit), so that a search finds one alone; and the name."""
        name = lambda number: "Drink " + str(number).translate(str.maketrans("0123456789", "abcdefghij"))
        return self.database("".join(f"{name(number)} 21 13  3451234 {text}\r\n"
                                     for number in range(1, drinks + 1)).encode(), b"n\r\n" * drinks), name

    def test_drinks_past_the_longest_text_an_engine_makes_are_listed(self):
        # 2,500,000 drinks: their JSON is longer than 2^29 characters, more
        # than Chromium makes one string of.
        drinks = 2500000
        available = next(int(line.split()[1]) * 1024 for line in pathlib.Path("/proc/meminfo").read_text().splitlines()
                         if line.startswith("MemAvailable:"))
        if available < 8 << 30:
            self.skipTest("fewer than 8 GiB of memory free for a database past the engines' longest text")
        directory, name = self.numbered_database(drinks, "Tequila, triple sec, lime juice, salt and ice")
        json_size = len(self.native_export(directory, "json"))
        self.assertGreater(json_size, 1 << 29)
        start = time.monotonic()
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        WebDriverWait(self.driver, 300, poll_frequency=0.5).until(
            lambda driver: self.view_state() not in ("loading", "empty"))
        self.assertEqual(self.view_state(), "listed", self.text_of("drinks-note"))
        self.assert_count(drinks, drinks)
        self.search(name(drinks).lower())
        self.assert_count(1, drinks)
        self.assertEqual([card["name"] for card in self.cards()], [name(drinks)])
        self.assertLess(time.monotonic() - start, 300)

    def test_a_click_answers_while_a_million_drinks_are_indexed(self):
        self.only_in_chromium("WebKit has no Long Tasks; the million drinks are listed above")
        directory, _ = self.numbered_database(1000000)
        self.driver.execute_script("""
            window.longTasks = [];
            new PerformanceObserver(list => window.longTasks.push(...list.getEntries()))
              .observe({type: 'longtask', buffered: false});""")
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        self.wait_for(lambda: self.view_state() == "loading", "the drinks to be listed")
        start = self.driver.execute_script("return performance.now()")
        self.element("tab-report").click()
        self.assertEqual(self.element("tab-report").get_attribute("aria-selected"), "true")
        self.assertEqual(self.view_state(), "loading")
        self.wait_listed()
        # The first sort by name, in slices too: the view busy and counting
        # once the first slice is over.
        busy, counted = self.driver.execute_script("""
            const select = document.getElementById('drinks-sort');
            select.value = 'name';
            select.dispatchEvent(new Event('change'));
            return [document.getElementById('drinks-view').getAttribute('aria-busy'),
                    document.getElementById('drinks-count').textContent];""")
        self.assertEqual(busy, "true")
        self.assertTrue(counted.startswith("Sorting the drinks… "), counted)
        self.wait_for(lambda: self.driver.execute_script(
            "return !document.getElementById('drinks-view').hasAttribute('aria-busy')"), "the sort to end")
        self.assertEqual(self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#drinks-list .drink-name'), name => name.textContent)"
            ".slice(0, 3)"), ["Drink b", "Drink ba", "Drink baa"])
        longest = self.driver.execute_script(
            "return Math.max(0, ...window.longTasks.filter(task => task.startTime >= arguments[0])"
            ".map(task => task.duration))", start)
        self.assertLess(longest, 200)

    def test_a_database_of_no_drinks_says_so_and_offers_nothing_to_save(self):
        directory = self.database(b"", b"")
        self.choose("drinks1", directory / "drinks1.dat")
        self.choose("drinks2", directory / "drinks2.dat")
        self.convert()
        sentence = "drinks1.dat holds no drinks: it is empty."
        self.wait_for(lambda: self.text_of("drinks-note") == sentence, "the view to say there are no drinks")
        self.assertEqual(self.view_state(), "failed")
        self.assertIn(sentence, self.text_of("status"))
        self.assertFalse(any(self.element(button).is_displayed()
                             for button in ("save", "save-csv", "save-json", "save-html")))

    def test_a_saved_file_gone_since_it_was_chosen_is_said_to_be_gone(self):
        # The browser's NotFoundError, as both engines give it for a file
        # deleted since it was chosen (a database gone before Convert:
        # test_a_file_the_browser_cannot_read_says_to_choose_it_again).
        gone = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const place = document.createElement('section');
            document.body.append(place);
            const view = DrinksView.create(place);
            const blob = {name: 'drinks.json', stream() { throw new DOMException('gone', 'NotFoundError'); }};
            view.openFile(blob, {format: 'drinkconv-1', codePositions: 14}).then(() => { done(place.querySelector('.drinks-note').textContent); place.remove(); });""")
        self.assertEqual(gone, "drinks.json is gone: it was moved or deleted since it was chosen; nothing else has changed.")

    def test_a_very_long_name_wraps_within_its_card(self):
        # 10 MB of a name with no space: cut short in the list, whole on
        # asking, and never wider than the window.
        name = "Ab" * 5000000
        directory = self.database(f"{name} 21 13  3451234 x\r\nShort 21 13  3451234 y\r\n".encode(), b"n\r\nm\r\n")
        self.converted(directory)
        no_sideways = "return document.documentElement.scrollWidth <= innerWidth"
        self.assertTrue(self.driver.execute_script(no_sideways))
        first = "document.querySelector('#drinks-list li[aria-posinset=\"1\"]')"
        self.assertLess(self.driver.execute_script(f"return {first}.getBoundingClientRect().height"), 600)
        self.assertLess(self.driver.execute_script(f"return {first}.querySelector('.drink-name').textContent.length"),
                        1000)
        self.element("drinks-list").find_element(By.CLASS_NAME, "drink-whole").send_keys(Keys.SPACE)
        self.wait_for(lambda: self.driver.execute_script(
            f"return {first}.querySelector('.drink-name').textContent.length") == len(name), "the whole name")
        self.assertTrue(self.driver.execute_script(no_sideways))
        self.assertEqual(self.driver.execute_script("return document.activeElement.textContent.length"),
                         len(name) + 2)

    def test_facets_take_any_number_of_labels(self):
        # Forty labels in one field, as any drinks.json may have.
        records = [{"record": number, "name": f"Drink {number}", "codes": "11 11  1111111",
                    "drink_type": [f"Label {number:02}", "Every"], "temperature": ["Cold"], "serve_at": [],
                    "seasons": ["Winter"] if number % 2 else [], "text": "x", "notes": "y"}
                   for number in range(1, 41)]
        saved = pathlib.Path(self.work, "many labels.json")
        saved.write_text(json.dumps({"format": "drinkconv-1", "code_page": "437", "records": records,
                                     "trailing_text": None}))
        self.choose("open-saved", saved)
        self.wait_listed()
        self.assert_facets(records, {})
        chosen = {}
        for field, label in (("drink_type", "Label 35"), ("drink_type", "Label 04"), ("seasons", "Winter")):
            with self.subTest(add=(field, label)):
                self.toggle(field, label)
                chosen.setdefault(field, set()).add(label)
                wanted = [r for r in records if all(set(r[f]) & chosen[f] for f in chosen)]
                self.assert_shows(wanted)
                self.assert_facets(records, chosen)
        self.assertEqual([card["name"] for card in self.cards()], ["Drink 35"])

    def test_the_view_is_busy_only_while_it_loads(self):
        # The view's one setter, in a view of its own: what it says, its
        # state and whether it is busy, after each call.
        steps = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const place = document.createElement('section');
            document.body.append(place);
            const view = DrinksView.create(place);
            const seen = () => [place.dataset.view, place.getAttribute('aria-busy'),
                                place.querySelector('.drinks-note').textContent];
            const steps = [];
            for (const [state, sentence] of [['loading', 'Listing…'], ['refused', 'Not that one.'], ['empty'],
                                             ['loading', 'Listing…'], ['failed', 'It failed.'], ['refused', 'No.']]) {
              view.status(state, sentence);
              steps.push(seen());
            }
            view.status('loading', 'Listing…');
            view.showBlob(new Blob([arguments[0]]), {layout: {format: 'drinkconv-1', codePositions: 14}, source: 'here'})
              .then(() => {
                steps.push(seen());
                view.status('refused', 'Not that one.');
                steps.push(seen());
                place.remove();
                done(steps);
              });""", self.native_export(EXAMPLES, "json").decode())
        empty = "Convert a database, or open a saved drinks file, to list its drinks here."
        self.assertEqual(steps, [["loading", "true", "Listing…"], ["loading", "true", "Not that one."],
                                 ["empty", None, empty], ["loading", "true", "Listing…"], ["failed", None, "It failed."],
                                 ["failed", None, "No."], ["listed", None, ""], ["listed", None, "Not that one."]])
        # In the page: Convert again while the drinks of the last run are
        # still being listed leaves the view empty, not busy.
        self.driver.execute_script("""
            const post = Worker.prototype.postMessage;
            window.heldListings = [];
            Worker.prototype.postMessage = function (...message) {
              if (message[0].type === 'run' && message[0].quiet && window.heldListings) {
                window.heldListings.push(message);
                return;
              }
              return post.apply(this, message);
            };""")
        self.choose("drinks1", EXAMPLES / "drinks1.dat")
        self.choose("drinks2", EXAMPLES / "drinks2.dat")
        self.convert()
        self.wait_for(lambda: self.driver.execute_script("return window.heldListings.length") == 1, "a listing")
        busy = "return document.getElementById('drinks-view').getAttribute('aria-busy')"
        self.assertEqual((self.view_state(), self.driver.execute_script(busy)), ("loading", "true"))
        self.element("change-files").click()
        self.start_held_run()
        self.assertEqual((self.view_state(), self.driver.execute_script(busy)), ("empty", None))
        self.driver.execute_script("window.heldListings = null")
        self.release_runs()
        self.wait_for(lambda: self.state() != "running", "the run to end")
        self.wait_listed()
        self.assertIsNone(self.driver.execute_script(busy))

    def test_on_a_narrow_screen_the_facets_fold_behind_one_control(self):
        self.converted(EXAMPLES)
        facets_shown = "return document.getElementById('drinks-facets').getClientRects().length > 0"
        fold = self.element("drinks-fold")
        self.assertFalse(fold.is_displayed())
        self.assertTrue(self.driver.execute_script(facets_shown))
        self.driver.set_window_size(320, 800)
        if self.driver.execute_script("return innerWidth") > 640:
            self.skipTest("the engine's window cannot be made narrower than its toolbar")
        self.wait_for(lambda: fold.is_displayed(), "the control that unfolds the facets")
        self.assertFalse(self.driver.execute_script(facets_shown))
        self.assertEqual((fold.text, fold.get_attribute("aria-expanded")), ("Filters", "false"))
        fold.send_keys(Keys.SPACE)
        self.assertTrue(self.driver.execute_script(facets_shown))
        self.assertEqual(fold.get_attribute("aria-expanded"), "true")
        self.toggle("seasons", "Winter")
        records = json.loads(self.native_export(EXAMPLES, "json"))["records"]
        self.assert_count(sum("Winter" in record["seasons"] for record in records), len(records))
        self.assertEqual(fold.text, "Filters (1 chosen)")
        fold.send_keys(Keys.SPACE)
        self.assertFalse(self.driver.execute_script(facets_shown))
        self.assert_accessible("view on a narrow screen, its facets folded")

    def test_drinks_html_is_the_same_view_in_one_file(self):
        # Saved from the page, it is byte for byte the command line's.
        expected = self.native_export(EXAMPLES, "html")
        self.converted(EXAMPLES)
        self.assertEqual(self.saved("save-html", "drinks.html", len(expected)), expected)
        # Opened from disk, it shows what the page shows, the hostile
        # database too, with nothing of its text run or taken for markup.
        hostile = self.database(*hostile_database())
        for name, directory, code_page in (("sample", EXAMPLES, "437"), ("hostile", hostile, "850")):
            with self.subTest(database=name):
                page = pathlib.Path(self.work, f"{name}.html")
                page.write_bytes(self.native_export(directory, "html", code_page))
                self.driver.get(page.as_uri())
                self.wait_listed()
                # Its title names the code page (and the folder, which
                # these have none of: the program ran inside it); it opens
                # no other file, and its buttons are the page's.
                title = f"Drinks (code page {code_page})"
                self.assertEqual((self.driver.title, self.driver.find_element(By.TAG_NAME, "h1").text), (title, title))
                # The title once: the view's own heading is there only for
                # those who go by headings.
                self.assertEqual(self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('h1, h2'))"
                    ".filter(heading => heading.getBoundingClientRect().width > 1).map(heading => heading.textContent)"),
                    [title])
                self.assertEqual(self.driver.execute_script(
                    "return Array.from(document.querySelectorAll('input[type=file]'))"
                    ".filter(input => input.getClientRects().length > 0).length"), 0)
                self.assertEqual(self.driver.execute_script(
                    "const style = getComputedStyle(document.getElementById('drinks-clear'));"
                    "return [style.borderTopWidth, style.borderTopLeftRadius, style.fontWeight]"),
                    ["2px", "8px", "600"])
                self.assert_shows(json.loads(self.native_export(directory, "json", code_page))["records"])
                self.assertEqual(self.driver.execute_script(
                    "return [window.ran, document.querySelectorAll('#drinks-view img, #drinks-view script').length]"),
                    [None, 0])
                self.assert_accessible(f"drinks.html of the {name} database")
        self.search("onerror")
        self.assert_count(1, 2)
        self.open_page()

    def test_drinks_html_of_300000_drinks_opens(self):
        directory, name = self.numbered_database(300000)
        page = pathlib.Path(self.work, "large.html")
        page.write_bytes(self.native_export(directory, "html"))
        self.driver.get(page.as_uri())
        WebDriverWait(self.driver, 240, poll_frequency=0.5).until(
            lambda driver: self.view_state() not in ("loading", "empty"))
        self.assert_count(300000, 300000)
        # Each piece of the data is let go once read.
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('script.drinks-data').length"), 0)
        self.search(name(300000).lower())
        self.assert_count(1, 300000)
        self.open_page()

    def test_axe_finds_nothing_in_the_views_states(self):
        self.assert_accessible("view empty")
        self.converted(EXAMPLES)
        self.assert_accessible("view listed")
        self.toggle("temperature", "Hot")
        self.assert_accessible("view filtered")
        self.search("no such drink")
        self.assertEqual(self.view_state(), "no-match")
        self.assert_accessible("view with no match")
        saved = pathlib.Path(self.work, "drinks.json")
        saved.write_bytes(self.native_export(self.database(*hostile_database()), "json"))
        self.open_page()
        self.choose("open-saved", saved)
        self.wait_listed()
        self.assert_accessible("view opened from a file")
        (saved.parent / "bad.json").write_bytes(b"[]")
        self.choose("open-saved", saved.parent / "bad.json")
        self.wait_for(lambda: "is not a drinks file" in self.text_of("drinks-note"), "the sentence")
        self.assert_accessible("view after a bad file")
