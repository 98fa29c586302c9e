#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads what drinkconv --format=csv and --format=json write with Python's own
csv and json modules, validates every JSON against doc/drinks.schema.json,
and compares the fields: with a table of record shapes written out by hand,
and with the oracle's records (tests/oracle.cpp, by way of export_cases) on
generated databases. The text is decoded with Python's codecs, not the
program's tables. The CSV is read with each delimiter, and a text field
that a spreadsheet would take for a formula must have an apostrophe before
it there, and only there.

  export_check.py PROGRAM EXPORT_CASES SCHEMA [ROUNDS]
"""

import csv
import io
import json
import pathlib
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ModuleNotFoundError:
    sys.exit("export_check.py: Python's jsonschema module is missing: install python3-jsonschema")

program, export_cases, schema_path = sys.argv[1:4]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 300
validator = jsonschema.Draft202012Validator(json.loads(pathlib.Path(schema_path).read_text()))
FIELDS = ["record", "name", "codes", "drink_type", "temperature", "serve_at", "seasons", "text", "notes"]
LABELS = ["drink_type", "temperature", "serve_at", "seasons"]
TEXT_FIELDS = ["name", "text", "notes"]
DELIMITERS = {"comma": ",", "semicolon": ";", "tab": "\t"}
# What a spreadsheet takes for the start of a formula.
FORMULA_STARTS = "=+-@"


def decode(data, code_page):
    """The bytes as Python's codecs read them; windows-1252 as browsers do,
    with the five bytes it leaves undefined as the C1 controls; UTF-8 with
    U+FFFD for what is no UTF-8."""
    if code_page == "utf8":
        return data.decode("utf-8", errors="replace")
    if code_page == "1252":
        return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else bytes([b]).decode("cp1252") for b in data)
    return data.decode({"437": "cp437", "850": "cp850", "latin1": "latin-1"}[code_page])


def export(folder, drinks1, drinks2, file_format, code_page, delimiter=None):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "drinks1.dat").write_bytes(drinks1)
    (folder / "drinks2.dat").write_bytes(drinks2)
    options = [f"--delimiter={delimiter}"] if delimiter else []
    run = subprocess.run([program, f"--format={file_format}", f"--code-page={code_page}", *options], cwd=folder,
                         capture_output=True, timeout=20)
    assert run.returncode == 0, (run.returncode, run.stderr)
    return (folder / f"drinks.{file_format}").read_bytes()


def records_of_csv(data, delimiter):
    assert data.startswith(b"\xef\xbb\xbf"), "a byte-order mark first"
    rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""), delimiter=DELIMITERS[delimiter]))
    # Every row ends in CR LF, and no other CR is written: a line feed
    # inside a field stands alone.
    assert data.count(b"\r") == data.count(b"\r\n") == len(rows), "CR LF ends each row, and nothing else has a CR"
    assert rows[0] == FIELDS
    records, trailing = [], None
    for row in rows[1:]:
        assert len(row) == len(FIELDS), row
        if row[0] == "":
            assert trailing is None and row[2:] == [""] * 7, row
            trailing = row[1]
            continue
        assert trailing is None, "the trailing text is the last row"
        record = dict(zip(FIELDS, row))
        record["record"] = int(record["record"])
        records.append(record)
    return records, trailing


def records_of_json(data, code_page):
    assert not data.startswith(b"\xef\xbb\xbf"), "no byte-order mark"
    assert data.count(b"\r") == data.count(b"\r\n")
    document = json.loads(data.decode("utf-8"))
    validator.validate(document)
    assert document["format"] == "drinkconv-1" and document["code_page"] == code_page
    return document["records"], document["trailing_text"]


HTML_DATA_START = b'<script type="application/json" class="drinks-data">'


def records_of_html(data, json_data):
    """The records drinks.html holds: drinks.json's document, cut into the
    texts of script elements of data between records, its text escaped so
    that nothing in it can end an element or start markup."""
    assert data.startswith(b"<!DOCTYPE html>\r\n"), "a page"
    assert data.count(b"\r") == data.count(b"\r\n")
    pieces = []
    begin = data.index(HTML_DATA_START)
    while begin >= 0:
        end = data.index(b"</script>", begin)
        pieces.append(data[begin + len(HTML_DATA_START):end])
        begin = data.find(HTML_DATA_START, end)
    embedded = b"".join(pieces)
    assert not any(c in embedded for c in b"<>&"), "no text of the data can end its element or start markup"
    assert json.loads(embedded.decode("utf-8")) == json.loads(json_data.decode("utf-8")), "the records of drinks.json"
    assert all(piece.startswith(b"\r\n{\"record\":") for piece in pieces[1:]), "each piece of the data starts with a record"
    layout = b'<script type="application/json" id="drinks-layout">{"format": "drinkconv-1", "codePositions": 14}</script>'
    assert data.count(layout) == 1 and data.index(layout) < data.index(HTML_DATA_START), "what the data is, before it"
    assert data.lower().count(b"<script") == len(pieces) + 2, "what the data is, the data and the view only"


def as_csv_text(text):
    """A text field as CSV holds it: what would start a formula follows an apostrophe."""
    return "'" + text if text and text[0] in FORMULA_STARTS else text


def as_csv(record):
    """What a record of the JSON shape is in CSV, where all is text."""
    row = dict(record)
    for key in LABELS:
        row[key] = "; ".join(record[key])
    row["notes"] = record["notes"] or ""
    for key in TEXT_FIELDS:
        row[key] = as_csv_text(row[key])
    return row


def check(name, folder, drinks1, drinks2, records, trailing, code_page="437", delimiters=tuple(DELIMITERS)):
    json_data = export(folder, drinks1, drinks2, "json", code_page)
    json_records, json_trailing = records_of_json(json_data, code_page)
    records_of_html(export(folder, drinks1, drinks2, "html", code_page), json_data)
    assert json_records == records, f"{name}: JSON\n{json_records}\n{records}"
    assert json_trailing == trailing, f"{name}: JSON trailing text {json_trailing!r}"
    for delimiter in delimiters:
        data = export(folder, drinks1, drinks2, "csv", code_page, delimiter)
        assert data == export(folder, drinks1, drinks2, "csv", code_page) or delimiter != "comma", \
            f"{name}: comma is the default delimiter"
        csv_records, csv_trailing = records_of_csv(data, delimiter)
        assert csv_records == [as_csv(record) for record in records], f"{name}, {delimiter}: CSV\n{csv_records}"
        assert csv_trailing == (trailing and as_csv_text(trailing)), \
            f"{name}, {delimiter}: CSV trailing text {csv_trailing!r}"


def record(number, name, codes, drink_type, temperature, serve_at, seasons, text, notes):
    return dict(zip(FIELDS, [number, name, codes, drink_type, temperature, serve_at, seasons, text, notes]))


MARGARITA = b"Margarita 21 13  3451234 Tequila, lime\r\n"
SAMPLE = record(1, "Margarita", "21 13  3451234", ["Cocktail", "Blender"], ["Cold", "Hot"],
                ["Cocktails", "Aperitif", "Dinner"], ["Spring", "Summer", "Fall", "Winter"], "Tequila, lime",
                "Shake well.")
# Every byte a name can hold: all but the code digits, CR (which the reader
# drops) and Ctrl-Z (which ends the text); every byte a line can hold, less
# the line feed.
NAME_BYTES = bytes(b for b in range(256) if b not in b"123456789\r\x1a")
LINE_BYTES = bytes(b for b in range(256) if b not in b"\n\r\x1a")


def every_byte(code_page):
    return (f"every_byte_{code_page}", NAME_BYTES + b"21 13  3451234" + LINE_BYTES + b"\n", LINE_BYTES + b"\n",
            [record(1, decode(NAME_BYTES, code_page), "21 13  3451234", ["Cocktail", "Blender"], ["Cold", "Hot"],
                    ["Cocktails", "Aperitif", "Dinner"], ["Spring", "Summer", "Fall", "Winter"],
                    decode(LINE_BYTES, code_page).strip(" \t"), decode(LINE_BYTES, code_page).strip(" \t"))],
            None, code_page)


SHAPES = [
    ("sample", MARGARITA, b"Shake well.\r\n", [SAMPLE], None, "437"),
    ("markup_in_every_text_field",
     b"</script><img src=x onerror=alert(x)> 21 13  3451234 <!-- & &amp; 'a' \"b\"\n", b"</SCRIPT><b>x</b>\n",
     [record(1, "</script><img src=x onerror=alert(x)>", *list(SAMPLE.values())[2:7], "<!-- & &amp; 'a' \"b\"",
             "</SCRIPT><b>x</b>")], None, "437"),
    ("run_cut_by_the_end_of_drinks1", MARGARITA + b"Negroni 8", b"Shake well.\nStir.\n",
     [SAMPLE, record(2, "Negroni", "8", ["Sour"], [], [], [], "", "Stir.")], None, "437"),
    ("line_feed_inside_the_run", b"Negroni 2\n4   4570000 Gin\n", b"Stir.\n",
     [record(1, "Negroni", "2\n4   4570000 ", ["Cocktail"], [], ["Dinner", "Evening"], [], "Gin", "Stir.")],
     None, "437"),
    ("drinks2_ending_early", MARGARITA * 3, b"Shake well.\r\n",
     [SAMPLE, record(2, "Margarita", *list(SAMPLE.values())[2:8], None)], None, "437"),
    ("text_after_the_last_record", MARGARITA + b"\n  The end.\t\n\n", b"Shake well.\n", [SAMPLE], "The end.", "437"),
    ("only_white_space_after_the_last_record", MARGARITA + b" \n\t\n", b"Shake well.\n", [SAMPLE], None, "437"),
    ("name_with_commas_and_quotes", b' Gin, "dry" \t21 13  3451234 "Tequila", lime \n', b'\t"Shake", well.\n',
     [record(1, 'Gin, "dry"', *list(SAMPLE.values())[2:7], '"Tequila", lime', '"Shake", well.')], None, "437"),
    ("codes_with_a_comma_and_a_quote", b'Sour 8,"    \n', b"Stir.\n",
     [record(1, "Sour", '8,"    \n', ["Sour"], [], [], [], "", "Stir.")], None, "437"),
    ("empty_database", b"", b"", [], None, "437"),
    every_byte("437"), every_byte("850"), every_byte("1252"), every_byte("latin1"), every_byte("utf8"),
    # An editor's UTF-8: its mark at the start is no text; the line
    # separator, which ends a script's line, stays in the data.
    ("utf8_with_its_mark", b"\xef\xbb\xbf Pi\xc3\xb1a 21 13  3451234 Caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x8d\xb9\n",
     b"\xe2\x80\x9cfine\xe2\x80\x9d\n",
     [record(1, "Pi\u00f1a", *list(SAMPLE.values())[2:7], "Caf\u00e9 \u2028 \U0001f379", "\u201cfine\u201d")], None,
     "utf8"),
    ("labels_and_text_holding_each_delimiter", b"Gin;Tonic\t21 13  3451234 a,b;c\td\n", b"x\ty;z,w\n",
     [record(1, "Gin;Tonic", *list(SAMPLE.values())[2:7], "a,b;c\td", "x\ty;z,w")], None, "437"),
]


def injection(start):
    """Each text field starting with `start`, some after blanks that are
    cut; the first character of the text decides, not one inside it."""
    name = f"{start}NOW()"
    text = f"{start}cmd|' /C calc'!A0"
    notes = f'{start}HYPERLINK("http://127.0.0.1/","x")'
    trailing = f"{start}TODAY()"
    return (f"injection_{FORMULA_STARTS.index(start)}", f" \t{name} 21 13  3451234 \t{text}\nx{start}y 21 13  3451234\n".encode()
            + f"\n\t{trailing}\t\n".encode(), f"\t{notes}\n{start}\n".encode(),
            [record(1, name, *list(SAMPLE.values())[2:7], text, notes),
             record(2, f"x{start}y", *list(SAMPLE.values())[2:7], "", start)], trailing, "437")


# Every character a spreadsheet takes for the start of a formula, in each
# text field: the name, the text, the notes and the text after the last
# record. LibreOffice reads the same databases in tests/spreadsheet_check.sh.
INJECTIONS = [injection(start) for start in FORMULA_STARTS]
SHAPES += INJECTIONS


def from_oracle(text):
    """The oracle writes the database's bytes as code points of the same value."""
    return decode(text.encode("latin-1"), "437")


def main():
    with tempfile.TemporaryDirectory() as temporary:
        root = pathlib.Path(temporary)
        for name, drinks1, drinks2, records, trailing, code_page in SHAPES:
            check(name, root / name, drinks1, drinks2, records, trailing, code_page)
        cases = root / "generated"
        subprocess.run([export_cases, str(cases), str(rounds), "20261220"], check=True, timeout=120)
        for case in sorted(cases.iterdir(), key=lambda path: int(path.name)):
            expected = json.loads((case / "expected.json").read_text())
            records = [{key: (from_oracle(value) if isinstance(value, str) else
                              [from_oracle(label) for label in value] if isinstance(value, list) else value)
                        for key, value in oracle_record.items()} for oracle_record in expected["records"]]
            trailing = expected["trailing_text"] and from_oracle(expected["trailing_text"])
            delimiter = list(DELIMITERS)[int(case.name) % len(DELIMITERS)]
            check(f"generated case {case.name}", case, (case / "drinks1.dat").read_bytes(),
                  (case / "drinks2.dat").read_bytes(), records, trailing, delimiters=(delimiter,))
    print(f"{len(SHAPES)} shapes and {rounds} generated databases: CSV and JSON agree")


main()
