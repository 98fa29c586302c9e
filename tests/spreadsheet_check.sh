#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real consumer of drinks.csv: LibreOffice Calc, headless, converts the
# export of the bundled sample to xlsx, and openpyxl reads the cells back;
# they must be the fields of drinks.json, which Python's json module reads.
# Debian's own Python, which has the Debian modules.
# Needs libreoffice-calc-nogui and python3-openpyxl. Bounded: the
# conversion is killed after two minutes.
#
#   tests/spreadsheet_check.sh [PROGRAM]    (default build/drinkconv)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/drinkconv}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/drinks1.dat examples/drinks2.dat "$work/"
(cd "$work" && "$program" --format=csv >/dev/null && "$program" --format=json >/dev/null)
# Comma-separated, quoted by ", UTF-8 (76), from row 1, every column as text
# (format 2), so that nothing is read as a number or a date.
filter='CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2/9/2'
HOME=$work timeout 120 soffice --headless --norestore --infilter="$filter" \
  --convert-to xlsx --outdir "$work" "$work/drinks.csv" >"$work/soffice.log" 2>&1 ||
  { cat "$work/soffice.log"; exit 1; }
/usr/bin/python3 - "$work" <<'PYTHON'
import json
import pathlib
import sys

import openpyxl

work = pathlib.Path(sys.argv[1])
document = json.loads((work / "drinks.json").read_text(encoding="utf-8"))
fields = ["record", "name", "codes", "drink_type", "temperature", "serve_at", "seasons", "text", "notes"]
rows = [[("" if cell is None else str(cell)) for cell in row]
        for row in openpyxl.load_workbook(work / "drinks.xlsx").active.iter_rows(values_only=True)]
assert rows[0] == fields, rows[0]
assert len(rows) == 1 + len(document["records"]), len(rows)
for row, record in zip(rows[1:], document["records"]):
    expected = [str(record["record"])] + [
        "; ".join(record[field]) if isinstance(record[field], list) else (record[field] or "") for field in fields[1:]]
    assert row == expected, f"{row}\n{expected}"
print(f"LibreOffice Calc read {len(rows) - 1} records of drinks.csv as drinks.json has them")
PYTHON
