#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real consumer of drinks.csv: LibreOffice Calc, headless, converts the
# exports to xlsx, and openpyxl reads the cells back; they must be the
# fields of drinks.json, which Python's json module reads. For each
# delimiter, with the filter option that names it: the bundled sample, a
# database whose fields hold every delimiter, and a table of databases
# whose text fields (name, text, notes, the text after the last record)
# start with each character that a spreadsheet takes for a formula. The
# text columns are read as Calc reads any cell, with formulas evaluated, so
# a formula from the data would be a formula cell: none may be, and each
# text cell holds the field's text after the apostrophe that drinkconv puts
# before it. Python's csv module must read the same cells.
# Debian's own Python, which has the Debian modules.
# Needs libreoffice-calc-nogui and python3-openpyxl. Bounded: each
# conversion is killed after two minutes.
#
#   tests/spreadsheet_check.sh [PROGRAM]    (default build/drinkconv)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/drinkconv}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples "$work/sample"
/usr/bin/python3 - "$program" "$work" <<'PYTHON'
import csv
import io
import json
import pathlib
import subprocess
import sys

import openpyxl

program, work = sys.argv[1], pathlib.Path(sys.argv[2])
fields = ["record", "name", "codes", "drink_type", "temperature", "serve_at", "seasons", "text", "notes"]
text_fields = ["name", "text", "notes"]
delimiters = {"comma": ",", "semicolon": ";", "tab": "\t"}


def injection(start):
    return (f" {start}NOW() 21 13  3451234 \t{start}cmd|' /C calc'!A0\n"
            f"x{start}y 21 13  3451234\n\n\t{start}TODAY()\n").encode(), \
           f'\t{start}HYPERLINK("http://127.0.0.1/","x")\n{start}\n'.encode()


databases = {"sample": None, "every_delimiter": (b"Gin;Tonic\t21 13  3451234 a,b;c\td\n", b'x\ty;z,w "q"\n')}
databases.update({f"injection_{index}": injection(start) for index, start in enumerate("=+-@")})
for name, files in databases.items():
    folder = work / name
    if files:
        folder.mkdir()
        (folder / "drinks1.dat").write_bytes(files[0])
        (folder / "drinks2.dat").write_bytes(files[1])
    subprocess.run([program, "--format=json"], cwd=folder, check=True, capture_output=True, timeout=20)


def expected_rows(folder):
    """The rows drinks.json gives, as text, and with the apostrophe CSV puts
    before what would start a formula."""
    document = json.loads((folder / "drinks.json").read_text(encoding="utf-8"))
    marked = lambda text: "'" + text if text[:1] and text[0] in "=+-@" else text
    rows = [fields]
    for record in document["records"]:
        row = [str(record["record"])]
        for field in fields[1:]:
            value = record[field]
            value = "; ".join(value) if isinstance(value, list) else value or ""
            row.append(marked(value) if field in text_fields else value)
        rows.append(row)
    if document["trailing_text"] is not None:
        rows.append(["", marked(document["trailing_text"])] + [""] * 7)
    return rows


checked = 0
for delimiter, character in delimiters.items():
    out = work / f"xlsx-{delimiter}"
    out.mkdir()
    csvs = []
    for name in databases:
        folder = work / name
        subprocess.run([program, "--format=csv", f"--delimiter={delimiter}"], cwd=folder, check=True,
                       capture_output=True, timeout=20)
        csvs.append((folder / "drinks.csv").rename(folder / f"{name}-{delimiter}.csv"))
    # The delimiter, quoted by ", UTF-8 (76), from row 1; the text columns
    # in the standard format (1), the others as text (2), so that no code
    # is read as a number; English (1033); formulas evaluated (the 13th).
    columns = "/".join(f"{column}/{1 if field in text_fields else 2}" for column, field in enumerate(fields, 1))
    options = f"{ord(character)},34,76,1,{columns},1033,false,false,false,false,false,-1,true"
    log = work / f"soffice-{delimiter}.log"
    with open(log, "w") as output:
        converted = subprocess.run(["soffice", "--headless", "--norestore", f"--infilter=CSV:{options}",
                                    "--convert-to", "xlsx", "--outdir", str(out), *map(str, csvs)],
                                   env={"HOME": str(work), "PATH": "/usr/bin:/bin"}, stdout=output,
                                   stderr=subprocess.STDOUT, timeout=120)
    if converted.returncode != 0:
        sys.exit(log.read_text())
    for name, path in zip(databases, csvs):
        expected = expected_rows(work / name)
        sheet = openpyxl.load_workbook(out / f"{path.stem}.xlsx").active
        formulas = [cell.coordinate for row in sheet.iter_rows() for cell in row if cell.data_type == "f"]
        assert not formulas, f"{name}, {delimiter}: formula cells {formulas}"
        rows = [[("" if cell is None else str(cell)) for cell in row] for row in sheet.iter_rows(values_only=True)]
        assert rows == expected, f"{name}, {delimiter}: LibreOffice\n{rows}\n{expected}"
        data = path.read_bytes()
        assert data.startswith(b"\xef\xbb\xbf")
        read = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline=""), delimiter=character))
        assert read == expected, f"{name}, {delimiter}: Python's csv\n{read}\n{expected}"
        checked += 1
print(f"LibreOffice Calc, formulas on, read {checked} exports (each delimiter) as drinks.json has them, "
      "and no formula")
PYTHON
