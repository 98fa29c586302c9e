#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the documents to the tree they describe, so that a renamed file, a
# removed function or a new option cannot leave them behind unnoticed:
#
# - every repository path written in backticks (or linked) in README.md,
#   doc/design.md, bench/README.md, doc/building.md and doc/page.md exists;
# - every function or type named in backticks in doc/design.md is named in
#   the code itself, not only in comments;
# - no heading appears twice in one document;
# - the options of `drinkconv --help`, of the manual page's OPTIONS and of
#   the README's usage block are the same set;
# - doc/manual.md is what `mandoc -T markdown` makes of the manual page
#   (tools/make_manual.sh makes it);
# - every message the program prints for its mistakes, failures and
#   warnings, the program run into each, is in the manual's DIAGNOSTICS;
# - a released section of CHANGELOG.md is what it was when it was released,
#   or as the last commit whose message starts "Changelog correction:" left
#   it (in a git checkout, with git).
#
#   tests/docs_check.sh PROGRAM     PROGRAM: the built drinkconv
set -euo pipefail
program=$1
cd "$(dirname "$0")/.."
help=$("$program" --help) || { echo "docs check: $program --help failed" >&2; exit 1; }
exec python3 - "$help" "$(realpath "$program")" <<'EOF'
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

help_text = sys.argv[1]
program = sys.argv[2]
DOCUMENTS = ["README.md", "doc/design.md", "bench/README.md", "doc/building.md", "doc/page.md"]
CODE_SUFFIXES = {".cpp", ".hpp", ".h", ".js", ".py", ".sh", ".bash", ".cmake", ".html", ".css", ".in", ".json", ".rc"}
problems = []


def tree_files():
    """Every file of the source tree, build directories and Git's own left out."""
    for directory, subdirectories, files in os.walk("."):
        subdirectories[:] = [d for d in subdirectories
                             if not (d.startswith("build") or d in (".git", "node_modules"))]
        for name in files:
            yield pathlib.Path(directory, name).relative_to(".")


FILES = sorted(tree_files())
PATHS = {file.as_posix() for file in FILES} | {parent.as_posix() for file in FILES for parent in file.parents}
BASENAMES = {file.name for file in FILES}
TOP_LEVEL = {file.parts[0] for file in FILES}


def prose(text):
    """The text outside fenced code blocks."""
    return re.sub(r"^```.*?^```[^\n]*$", "", text, flags=re.M | re.S)


def spans(text):
    return re.findall(r"`([^`\n]+)`", prose(text))


def check_paths(document, text):
    for span in spans(text):
        word = span.split()[0].rstrip(",.;:")
        first = word.split("/")[0]
        if "/" in word and first in TOP_LEVEL:
            # A program is named by its source without the suffix.
            if word.rstrip("/") not in PATHS and not any(path.startswith(word + ".") for path in PATHS):
                problems.append(f"{document}: `{span}` names {word}, which is not in the tree")
        elif "/" not in word and re.fullmatch(r"[\w.-]+\.(cpp|hpp|cmake|sh|py|js|css)", word):
            if word not in BASENAMES:
                problems.append(f"{document}: `{span}` names a file {word} that no folder holds")
    for target in re.findall(r"\]\(([^)\s]+)\)", prose(text)):
        if re.match(r"[a-z]+:", target) or target.startswith("#"):
            continue
        path = os.path.normpath(os.path.join(os.path.dirname(document), target.split("#")[0]))
        if path not in PATHS:
            problems.append(f"{document}: the link ({target}) leads to no file")


def code_without_comments():
    """All the words of the code, comments taken out, so that a name kept
    only in a comment does not count."""
    words = set()
    for file in FILES:
        if file.suffix not in CODE_SUFFIXES and file.name not in ("CMakeLists.txt", "run"):
            continue
        text = file.read_text(errors="replace")
        if file.suffix in (".cpp", ".hpp", ".h", ".js", ".css", ".html"):
            text = re.sub(r"/\*.*?\*/|<!--.*?-->", " ", text, flags=re.S)
            text = re.sub(r"(?<![:\"'\\])//.*", " ", text)
        if file.suffix in (".py", ".sh", ".bash", ".cmake", ".txt", "") or file.name == "CMakeLists.txt":
            text = re.sub(r"(?m)^\s*#.*$", " ", text)
        words.update(re.findall(r"[A-Za-z_]\w*", text))
    return words


def code_names(text):
    """The names in backticks that stand for code: identifiers with an
    underscore, a scope, a call or CamelCase, and test names (Suite.Case)."""
    for span in spans(text):
        name = re.sub(r"\(.*\)$", "", span.strip())
        name = re.sub(r"<[^<>]*>$", "", name)
        if not re.fullmatch(r"[A-Za-z_]\w*((::|\.)([A-Za-z_]\w*|\*))*", name):
            continue
        if "." in name and not re.fullmatch(r"[A-Z]\w*\.(\w+|\*)", name):
            continue  # a file name, not a test
        looks_like_code = ("_" in name or "::" in name or "(" in span or "." in name
                           or re.fullmatch(r"[A-Z][a-z0-9]+([A-Z]\w*)?", name))
        if looks_like_code:
            parts = [part for part in re.split(r"::|\.", name) if part != "*"]
            yield span, parts[-1]


def check_headings(document, text):
    seen = set()
    for heading in re.findall(r"^(#{1,6} .+)$", prose(text), flags=re.M):
        if heading.strip() in seen:
            problems.append(f"{document}: the heading '{heading.strip()}' appears twice")
        seen.add(heading.strip())


def options(text):
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])(?![\w-])", text))


texts = {document: pathlib.Path(document).read_text() for document in DOCUMENTS}
for document, text in texts.items():
    check_paths(document, text)
    check_headings(document, text)

words = code_without_comments()
for span, name in code_names(texts["doc/design.md"]):
    if name not in words:
        problems.append(f"doc/design.md: `{span}` is named nowhere in the code")

# The manual is mdoc: each option is an item of OPTIONS, ".It Fl -format ...".
manual = pathlib.Path("doc/drinkconv.1.in").read_text()
section = re.search(r"^\.Sh OPTIONS\n(.*?)(?=^\.Sh )", manual, flags=re.M | re.S)
items = re.findall(r"^\.It (.*)$", section.group(1), flags=re.M) if section else []
manual_options = options(" ".join("-" + flag for item in items for flag in re.findall(r"\bFl (\S+)", item)))
usage = re.search(r"^## Usage\n+```\n(.*?)^```", texts["README.md"], flags=re.M | re.S)
readme_options = options(usage.group(1)) if usage else set()
help_options = options(help_text)
for where, found in (("the manual page's OPTIONS", manual_options), ("the README's usage block", readme_options)):
    if found != help_options:
        missing = ", ".join(sorted(help_options - found)) or "none"
        extra = ", ".join(sorted(found - help_options)) or "none"
        problems.append(f"{where} and drinkconv --help differ: missing {missing}; not in --help {extra}")

# --- The manual for the web, made from the manual page ----------------------

version = re.search(r"project\(drinkconv VERSION ([0-9.]+)", pathlib.Path("CMakeLists.txt").read_text()).group(1)
page = manual.replace("@PROJECT_VERSION@", version)
made = subprocess.run(["mandoc", "-T", "markdown"], input=page, capture_output=True, text=True)
if made.returncode != 0:
    problems.append(f"mandoc cannot read doc/drinkconv.1.in: {made.stderr.strip()}")
elif pathlib.Path("doc/manual.md").read_text() != made.stdout:
    problems.append("doc/manual.md is not what `mandoc -T markdown` makes of doc/drinkconv.1.in:"
                    " run tools/make_manual.sh")

# --- Every message in DIAGNOSTICS ---------------------------------------------


def said(arguments, files=(), folders=(), links=(), fifos=()):
    """The lines the program prints on standard error in a fresh folder
    holding `files` (name, bytes), `folders`, `links` (link, target) and
    `fifos`, each held open at both ends meanwhile (as Linux allows), so
    that the program's open never waits for a writer."""
    with tempfile.TemporaryDirectory() as folder:
        for name in folders:
            os.makedirs(os.path.join(folder, name), exist_ok=True)
        for name, data in files:
            pathlib.Path(folder, name).write_bytes(data)
        for link, target in links:
            os.symlink(target, os.path.join(folder, link))
        held = []
        for name in fifos:
            os.mkfifo(os.path.join(folder, name))
            held.append(os.open(os.path.join(folder, name), os.O_RDWR | os.O_NONBLOCK))
        try:
            run = subprocess.run([program, *arguments], cwd=folder, capture_output=True, timeout=20)
        finally:
            for fd in held:
                os.close(fd)
        return run.stderr.decode().splitlines()


record = b"Margarita 21 13  3451234 Tequila, lime\r\n"
database = [("drinks1.dat", record * 3), ("drinks2.dat", b"Shake well.\r\n" * 3)]
messages = [
    *said(["--x"]), *said(["--format=xml"]), *said(["--code-page=866"]), *said(["--format=csv", "--delimiter=x"]),
    *said(["--delimiter=tab", "--format=json"]), *said(["--format"]), *said(["--output="]),
    *said(["old-disk"]), *said([]),
    *said([], database, folders=["drinks.out"]),
    *said([], database, links=[("drinks.out", "drinks1.dat")]),
    *said([], [("DRINKS1.DAT", record), ("Drinks1.dat", record), ("drinks2.dat", b"")]),
    *said([], [("drinks1.dat", record * 3 + b"Negroni 8"), ("drinks2.dat", b"Shake well.\r\n")]),
    *said(["a", "b", "a/"], folders=["a", "b"]),
    *said(["-o", "notes.txt", "a", "b"], [("notes.txt", b"")], folders=["a", "b"]),
    *said(["-o", "out/", "a"], [("out", b"")], folders=["a"]),
    *said(["-o", "missing/out/", "a"], folders=["a"]),
    *said(["-o", "out", "a", "x/a"], folders=["a", "x/a", "out"]),
    *said(["-o", "out", "..", "a"], folders=["a", "out"]),
    *said([""]),
    *said([], [("drinks1.dat", record), ("drinks2.dat", b"Shake well.\r\n" * 4)]),
    *said(["--format=json", "--code-page=auto"], [("drinks2.dat", b"Shake well.\r\n")], fifos=["drinks1.dat"]),
    *said(["--format=json", "--code-page=auto"], [("drinks1.dat", "Caf\u00e9 21 13  3451234 \u201cfine\u201d\r\n".encode("cp1252")),
                                                  ("drinks2.dat", b"Shake well.\r\n")]),
    *said([], [("drinks1.dat", record.decode().encode("utf-16")), ("drinks2.dat", b"Shake well.\r\n")]),
]
diagnostics = re.search(r"^\.Sh DIAGNOSTICS\n(.*?)(?=^\.Sh )", manual, flags=re.M | re.S).group(1)
# The section's words without its macros: ".It Sy drinkconv: ..." reads "drinkconv: ...".
words = " ".join(re.sub(r"^\.[A-Z][a-z]((\s+[A-Z][a-z])(?=\s))*\s*", "", line) for line in diagnostics.splitlines())
words = re.sub(r"\s+", " ", words.replace("\\&", ""))
for message in dict.fromkeys(line for line in messages if line != "Try 'drinkconv --help'."):
    told = re.sub(r"\d+", "N", message.removeprefix("drinkconv: "))
    if told not in re.sub(r"\d+", "N", words):
        problems.append(f"the manual's DIAGNOSTICS do not hold the program's message '{message}'")

# --- Released sections of the changelog -----------------------------------------


def released_sections(text):
    """Each section "## X.Y.Z - DATE", by its version."""
    return {match.group(1): match.group(0)
            for match in re.finditer(r"^## (\d+\.\d+\.\d+) - .*?(?=^## |\Z)", text, flags=re.M | re.S)}


def git(*arguments):
    run = subprocess.run(["git", *arguments], capture_output=True, text=True)
    return run.stdout if run.returncode == 0 else None


if shutil.which("git") is None or git("rev-parse", "--git-dir") is None:
    print("docs check: no git checkout here, so the released sections of CHANGELOG.md are not compared with"
          " their releases", file=sys.stderr)
else:
    corrections = (git("log", "--format=%H", "--grep=^Changelog correction:", "--", "CHANGELOG.md") or "").split()
    for version, text in released_sections(pathlib.Path("CHANGELOG.md").read_text()).items():
        # Released where its heading first came in; corrected since, perhaps.
        released = (git("log", "--reverse", "--format=%H", "-S", f"## {version} - ", "--", "CHANGELOG.md") or "").split()
        if not released:
            continue  # released in the change at hand
        reference = next((commit for commit in corrections
                          if git("merge-base", "--is-ancestor", released[0], commit) is not None), released[0])
        then = released_sections(git("show", f"{reference}:CHANGELOG.md") or "").get(version)
        if then is not None and then != text:
            problems.append(f"CHANGELOG.md: the released section {version} is not what {reference[:12]} left; a released"
                            " section changes only in a commit whose message starts 'Changelog correction:'")

for problem in problems:
    print("docs check:", problem, file=sys.stderr)
if problems:
    sys.exit(1)
print(f"docs check: {len(DOCUMENTS)} documents match the tree; options {' '.join(sorted(help_options))}")
EOF
