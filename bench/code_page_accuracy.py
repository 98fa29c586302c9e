#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How often --code-page=auto chooses a page that reads a database's text back
as it was written, on random databases made from the word lists in
bench/words/.

    bench/code_page_accuracy.py [--drinkconv build/drinkconv] [--databases 200]
                                [--seed 1] [--pages 437,850,1252,latin1,utf8]
                                [--workers 8] [--verbose] [--smoke]

Each database holds 1, 2 to 4, 5 to 12 or 13 to 60 drinks of one language,
or now and then of two, and is written in every page that holds all its
characters, as the program reads them: drinks1.dat lines of a name, a run of
fourteen codes and text; drinks2.dat one note per drink; CR LF; a Ctrl-Z at
the end of some. The pages a Windows editor or a modern one writes (1252,
UTF-8) get the punctuation such an editor types: curly quotes and
apostrophes, dashes, the euro, the ellipsis; the DOS pages and latin1 get
straight quotes and hyphens, and whatever of « » ¿ ¡ they hold; there a
capital the page lacks loses its accent and œ is typed oe, as users of those
keyboards did, while a small letter it lacks rules the page out. Plain ASCII
databases are left out, as any page reads them.

A database is right when every record's name, text and notes in the
drinks.json of `drinkconv --format=json --code-page=auto` are what was
written, with spaces and tabs cut from both ends as the program cuts them.
The table gives the share right by page written and number of drinks, then
which page was chosen. UTF-8 is one of the pages measured when the program
accepts --code-page=utf8 (or when --pages names it).

The same seed gives the same databases. --smoke makes a few databases per
cell, to check that the script works: its figures mean nothing, and it ends
with status 0 whatever they are, but not when a run of the program fails.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import random
import re
import resource
import subprocess
import sys
import tempfile
import unicodedata

SOURCE = pathlib.Path(__file__).resolve().parents[1]
WORDS = SOURCE / "bench" / "words"

# Python's codec for each page, by the name --code-page gives it.
CODECS = {"437": "cp437", "850": "cp850", "1252": "cp1252", "latin1": "latin-1", "utf8": "utf-8"}
ALL_PAGES = list(CODECS)
# The editors that write 1252 and UTF-8 type Windows punctuation.
TYPOGRAPHIC = {"1252", "utf8"}
BUCKETS = [(1, 1), (2, 4), (5, 12), (13, 60)]
TIMEOUT = 10
MAX_OUTPUT = 16 * 1024 * 1024
# Of the databases made, how many may go before a cell is given up: the DOS
# pages hold no Portuguese or Danish of any length.
ATTEMPTS_PER_DATABASE = 40


def bucket_name(bucket):
    low, high = bucket
    return "1 drink" if high == 1 else f"{low}-{high} drinks"


def read_word_lists():
    """{language: {"names": [...], "ingredients": [...], "notes": [...]}} from bench/words/*.txt."""
    languages = {}
    for path in sorted(WORDS.glob("*.txt")):
        sections = collections.defaultdict(list)
        section = None
        for line in path.read_text(encoding="utf-8").splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            elif section is None:
                raise SystemExit(f"{path}: a line before the first [section]")
            else:
                sections[section].append(line)
        for wanted in ("names", "ingredients", "notes"):
            if not sections[wanted]:
                raise SystemExit(f"{path}: no [{wanted}]")
        # A digit in a name would start the codes inside it.
        for name in sections["names"]:
            if re.search("[1-9]", name):
                raise SystemExit(f"{path}: the name '{name}' holds a code digit")
        languages[path.stem] = dict(sections)
    if not languages:
        raise SystemExit(f"no word lists in {WORDS}")
    return languages


# A database is made once as abstract drinks (the words, and which
# punctuation goes where) and then typed for each page: the same choices
# come out as “curly” quotes for a Windows editor and "straight" ones for a
# DOS one.

def make_drinks(rng, languages, count):
    chosen = rng.sample(sorted(languages), 2 if rng.random() < 0.2 else 1)
    drinks = []
    for _ in range(count):
        language = rng.choice(chosen)
        words = languages[language]
        name = rng.choice(words["names"])
        if rng.random() < 0.1:
            name = name.upper()
        ingredients = rng.sample(words["ingredients"], rng.randint(0, min(4, len(words["ingredients"]))))
        text = ", ".join(ingredients)
        text = text[:1].upper() + text[1:]
        note = rng.choice(words["notes"]) if rng.random() < 0.9 else ""
        drinks.append({
            "language": language,
            "name": name,
            "name_width": rng.choice([0, 20, 24]),
            "codes": "".join(rng.choice("123456789") for _ in range(14)),
            "text": text,
            "note": note,
            # Which word of the text or note is quoted, and how; a price.
            "quote_text": rng.random() if rng.random() < 0.25 else None,
            "quote_note": rng.random() if rng.random() < 0.3 else None,
            "quote_kind": rng.random(),
            "dash_kind": rng.random(),
            "price": (rng.randint(2, 15), rng.choice(["", ",50", ",90"]), rng.random()) if rng.random() < 0.2 else None,
        })
    return {"languages": chosen, "drinks": drinks, "ctrl_z": rng.random() < 0.5}


def quote_word(text, where, kind, language, typographic):
    words = [m for m in re.finditer(r"[^\W\d_]{3,}", text)]
    if not words:
        return text
    word = words[int(where * len(words))]
    if language == "fr" and kind < 0.4:
        opening, closing = "« ", " »"
    elif language == "es" and kind < 0.2:
        opening, closing = "«", "»"
    elif typographic:
        if language == "de" and kind < 0.5:
            opening, closing = "„", "“"
        elif kind < 0.75:
            opening, closing = "“", "”"
        else:
            opening, closing = "‘", "’"
    else:
        opening, closing = ('"', '"') if kind < 0.75 else ("'", "'")
    return text[:word.start()] + opening + word.group() + closing + text[word.end():]


def type_punctuation(text, drink, typographic):
    """The word list's ASCII punctuation as the page's editor types it."""
    if not typographic:
        return text
    dash = "–" if drink["dash_kind"] < 0.7 else "—"
    return text.replace("...", "…").replace(" - ", f" {dash} ").replace("'", "’")


def type_letters(text, codec):
    """What a user types for the letters a DOS or latin1 keyboard lacks: oe for
    œ, and a capital without its accent (the DOS pages hold few accented
    capitals). A small letter the page lacks stays, and rules the page out."""
    typed = []
    for character in text:
        try:
            character.encode(codec)
        except UnicodeEncodeError:
            if character in "œŒ":
                character = {"œ": "oe", "Œ": "OE"}[character]
            elif character.isupper():
                character = unicodedata.normalize("NFD", character)[0]
        typed.append(character)
    return "".join(typed)


def price(drink, typographic):
    amount, cents, kind = drink["price"]
    if typographic:
        return f"€{amount}{cents}" if kind < 0.5 else f"{amount}{cents} €"
    return f"${amount}{cents}" if kind < 0.5 else f"{amount}{cents} kr"


def type_database(database, page):
    """(records, drinks1 bytes, drinks2 bytes) for `page`, or None when it cannot
    hold the text or the text is all ASCII."""
    typographic = page in TYPOGRAPHIC
    records = []
    lines1, lines2 = [], []
    for drink in database["drinks"]:
        name = type_punctuation(drink["name"], drink, typographic)
        text = type_punctuation(drink["text"], drink, typographic)
        note = type_punctuation(drink["note"], drink, typographic)
        if drink["quote_text"] is not None:
            text = quote_word(text, drink["quote_text"], drink["quote_kind"], drink["language"], typographic)
        if drink["quote_note"] is not None:
            note = quote_word(note, drink["quote_note"], drink["quote_kind"], drink["language"], typographic)
        if drink["price"] is not None:
            note = (note + " " if note else "") + price(drink, typographic)
        if not typographic:
            name, text, note = (type_letters(field, CODECS[page]) for field in (name, text, note))
        lines1.append(f"{name.ljust(drink['name_width'])}  {drink['codes']}  {text}")
        lines2.append(note)
        records.append({"name": name, "text": text, "notes": note})
    codec = CODECS[page]
    try:
        drinks1 = "".join(line + "\r\n" for line in lines1).encode(codec)
        drinks2 = "".join(line + "\r\n" for line in lines2).encode(codec)
    except UnicodeEncodeError:
        return None
    # Plain ASCII reads the same in every page: there is nothing to choose.
    if (drinks1 + drinks2).isascii():
        return None
    if database["ctrl_z"]:
        drinks2 += b"\x1a"
    return records, drinks1, drinks2


def make_corpus(languages, pages, per_cell, seed):
    """[(page, bucket, records, drinks1, drinks2)], per_cell of each page and bucket where it can."""
    corpus = []
    for bucket in BUCKETS:
        # A stream of its own for each number of drinks, so that a page's
        # databases are the same whichever other pages are measured.
        rng = random.Random(f"{seed}:{bucket_name(bucket)}")
        wanted = {page: per_cell for page in pages}
        for _ in range(per_cell * ATTEMPTS_PER_DATABASE):
            if not any(wanted.values()):
                break
            database = make_drinks(rng, languages, rng.randint(*bucket))
            for page in pages:
                if wanted[page]:
                    typed = type_database(database, page)
                    if typed is not None:
                        corpus.append((page, bucket, *typed))
                        wanted[page] -= 1
    return corpus


def limit_child():
    resource.setrlimit(resource.RLIMIT_FSIZE, (MAX_OUTPUT, MAX_OUTPUT))


def run_auto(drinkconv, drinks1, drinks2, options=("--code-page=auto",)):
    """The program's drinks.json for the two files, or raises RuntimeError."""
    with tempfile.TemporaryDirectory(prefix="accuracy-") as folder:
        folder = pathlib.Path(folder)
        (folder / "drinks1.dat").write_bytes(drinks1)
        (folder / "drinks2.dat").write_bytes(drinks2)
        run = subprocess.run([drinkconv, "--format=json", *options], cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=TIMEOUT,
                             preexec_fn=limit_child)
        if run.returncode != 0:
            raise RuntimeError(f"drinkconv ended with status {run.returncode}: {run.stderr.decode(errors='replace')}")
        with open(folder / "drinks.json", encoding="utf-8") as file:
            return json.load(file)


def first_difference(records, exported):
    """None when every record reads back, else (field, written, read)."""
    if len(exported) != len(records):
        return ("records", str(len(records)), str(len(exported)))
    for written, read in zip(records, exported):
        for field in ("name", "text", "notes"):
            expected = written[field].strip(" \t")
            if read.get(field) != expected:
                return (field, expected, read.get(field))
    return None


def accepts_page(drinkconv, page):
    try:
        run_auto(drinkconv, b"Cafe  12311122233344\r\n", b"Hot.\r\n", (f"--code-page={page}",))
        return True
    except RuntimeError:
        return False


def measure(drinkconv, entry):
    page, bucket, records, drinks1, drinks2 = entry
    export = run_auto(drinkconv, drinks1, drinks2)
    return page, bucket, export["code_page"], first_difference(records, export["records"])


def percent(right, total):
    return f"{100 * right / total:.1f} % ({right}/{total})" if total else "none made"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--drinkconv", default=str(SOURCE / "build" / "drinkconv"))
    parser.add_argument("--databases", type=int, default=200, help="databases per page and number of drinks")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--pages", help="pages written, comma-separated (default: the four, and utf8 when offered)")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--verbose", action="store_true", help="list some databases read wrong")
    parser.add_argument("--smoke", action="store_true", help="a few databases per cell, to check the script")
    arguments = parser.parse_args()
    drinkconv = os.path.abspath(arguments.drinkconv)
    if arguments.smoke:
        arguments.databases = 3
    if arguments.pages:
        pages = arguments.pages.split(",")
        unknown = [page for page in pages if page not in CODECS]
        if unknown:
            parser.error(f"unknown page {unknown[0]}: give {', '.join(ALL_PAGES)}")
    else:
        pages = [page for page in ALL_PAGES if page != "utf8" or accepts_page(drinkconv, "utf8")]

    corpus = make_corpus(read_word_lists(), pages, arguments.databases, arguments.seed)
    right = collections.Counter()
    total = collections.Counter()
    chosen = collections.defaultdict(collections.Counter)
    wrong = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(arguments.workers) as pool:
        for (page, bucket, chose, difference), entry in zip(pool.map(lambda entry: measure(drinkconv, entry), corpus),
                                                            corpus):
            total[page, bucket] += 1
            chosen[page][chose] += 1
            if difference is None:
                right[page, bucket] += 1
            else:
                wrong[page].append((bucket, chose, difference))

    print(f"Databases read back whole by --code-page=auto ({drinkconv}, seed {arguments.seed}):")
    print()
    print("| page written | " + " | ".join(bucket_name(b) for b in BUCKETS) + " |")
    print("|---|" + "---|" * len(BUCKETS))
    for page in pages:
        cells = [percent(right[page, b], total[page, b]) for b in BUCKETS]
        print(f"| {page} | " + " | ".join(cells) + " |")
    print()
    print("Pages chosen, of every number of drinks:")
    print()
    for page in pages:
        counts = ", ".join(f"{name} {count}" for name, count in chosen[page].most_common())
        print(f"- {page}: {counts}")
    if arguments.verbose:
        for page in pages:
            if wrong[page]:
                print()
                print(f"Read wrong, written in {page} (a few):")
                shown = [w for b in BUCKETS for w in [w for w in wrong[page] if w[0] == b][:2]]
                for bucket, chose, (field, written, read) in shown:
                    print(f"- {bucket_name(bucket)}, chose {chose}: {field} {written!r} read as {read!r}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (RuntimeError, subprocess.TimeoutExpired, OSError, ValueError, KeyError) as error:
        print(f"code_page_accuracy.py: {error}", file=sys.stderr)
        sys.exit(1)
