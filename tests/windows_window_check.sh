#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the Windows build's drinkconv.exe under Wine, on a virtual display,
# in a console window of its own, in a shared console and redirected
# (tests/windows/own_window_check.cpp), on a database that converts and on
# one that fails. The launcher runs twice: as a copy named Explorer.EXE, the
# parent a double click gives (in another case than the program spells it,
# which it must not tell apart), and under its own name, as a scheduler or a
# script's "start" would be; the program must wait for Enter in its own
# console from Explorer only. Then `wine drinkconv.exe` from a terminal (a
# pseudo-terminal as standard input and output, nothing typed): it must end
# by itself. Each run keeps its exit status and writes the same report.
# Needs xvfb-run, python3 and a built windows preset; the windows suite runs
# it as a test of its own (WindowsWindow.*).
#
#   tests/windows_window_check.sh [BUILD]     BUILD: default build-windows
#
# It uses a Wine prefix of its own beside the suite's, so that its Wine
# server starts with the virtual display while the suite's may still run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-windows}")
export WINEPREFIX=$build/wine-prefix-window WINEDEBUG=-all
loader=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
work=$(mktemp -d)
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  timeout 300 "$loader" wineboot -i >/dev/null 2>&1
  timeout 60 "$server" -w
fi

# Wine's drive Z: is the Unix root.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

mkdir "$work/converts" "$work/fails" "$work/launcher"
cp examples/drinks1.dat examples/drinks2.dat "$work/converts/"
cp examples/drinks1.dat "$work/fails/"
cp "$build/tests/own_window_check.exe" "$work/launcher/Explorer.EXE"
for launcher in "$work/launcher/Explorer.EXE" "$build/tests/own_window_check.exe"; do
  for folder in converts fails; do
    echo "-- $(basename "$launcher") starts it, on a database that $folder"
    timeout --kill-after=10 180 xvfb-run -a "$loader" "$launcher" \
      "$(windows_path "$build/drinkconv.exe")" "$(windows_path "$work/$folder")" </dev/null
    "$server" -k 2>/dev/null || true
    cmp "$work/converts/drinks.out" examples/expected.out
    [[ ! -e "$work/fails/drinks.out" ]]
  done
done

# A terminal: Wine makes the pseudo-terminal the program's console, one
# that only it is attached to, but no Explorer started it.
for folder in converts fails; do
  echo "-- wine drinkconv.exe typed into a terminal, on a database that $folder"
  rm -f "$work/$folder/drinks.out"
  /usr/bin/python3 - "$loader" "$(windows_path "$build/drinkconv.exe")" "$work/$folder" \
    "$([[ $folder == converts ]] && echo 0 || echo 1)" <<'PYTHON'
import os
import pty
import select
import signal
import sys
import time

loader, program, folder, expected_status = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
pid, terminal = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.execv(loader, [loader, program])
shown = b""
status = None
deadline = time.monotonic() + 60
while status is None and time.monotonic() < deadline:
    ready, _, _ = select.select([terminal], [], [], 0.2)
    if ready:
        try:
            shown += os.read(terminal, 4096)
        except OSError:
            pass
    ended, code = os.waitpid(pid, os.WNOHANG)
    if ended:
        status = os.waitstatus_to_exitcode(code)
if status is None:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.exit(f"FAILED: in a terminal it did not end within 60 s; it showed {shown!r}")
if b"Press Enter" in shown:
    sys.exit(f"FAILED: in a terminal it asked for Enter: {shown!r}")
if status != expected_status:
    sys.exit(f"FAILED: in a terminal it ended with status {status}, not {expected_status}")
print(f"ok: in a terminal it ends by itself, with status {status}")
PYTHON
  "$server" -k 2>/dev/null || true
  cmp "$work/converts/drinks.out" examples/expected.out
  [[ ! -e "$work/fails/drinks.out" ]]
done
echo "windows window check: only a console of its own from Explorer waits for Enter"
