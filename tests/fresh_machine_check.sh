#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A newcomer's machine: the README's promise checked where nothing else is
# installed. Makes a minbase Debian 12 root with debootstrap, installs there
# only the packages of the README's `apt-get install` line, and runs the
# README's two quick-start commands, both read from README.md, from a fresh
# clone of this checkout's HEAD, as an ordinary user. Then, in the same root,
# installs the Debian package built from this checkout, runs it on the sample
# and reads its manual page; and runs drinkconv.exe from the Windows zip in
# a Wine prefix of its own.
#
#   tests/fresh_machine_check.sh
#
# Runs as root, in a mount namespace of its own, so that the root's /proc,
# /dev and /dev/pts vanish with this script however it ends. Downloaded
# packages are kept in DRINKCONV_PACKAGE_CACHE (apt checks each against the
# archive's hashes before it uses one); the root itself is new every run.
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$PWD
fail() { echo "fresh machine check: $*" >&2; exit 1; }
say() { echo "-- $*"; }

[[ $(id -u) == 0 ]] || fail "needs root (debootstrap, chroot, mounts)"
if [[ -z ${DRINKCONV_FRESH_MACHINE_NAMESPACE:-} ]]; then
  exec unshare --mount --propagation private env DRINKCONV_FRESH_MACHINE_NAMESPACE=1 "$0" "$@"
fi

cache=${DRINKCONV_PACKAGE_CACHE:-/var/cache/drinkconv-fresh-machine}
mkdir -p "$cache/debootstrap" "$cache/apt"
work=$(mktemp -d /var/tmp/drinkconv-fresh-machine.XXXXXX)
root=$work/root
mounted=()
child=

# Every child is bounded in time, and is waited for in the background, so
# that an interrupt reaches this script at once and the cleanup stops it.
bounded() {  # SECONDS COMMAND...
  local seconds=$1 status=0
  shift
  timeout "$seconds" "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

mounts_under_root() { awk -v root="$root" '$2 == root || index($2, root "/") == 1 { print $2 }' /proc/self/mounts; }

# The root is removed only once nothing is mounted inside it: a recursive
# removal through a bound /dev would delete the machine's own devices.
cleanup() {
  local status=$?
  if [[ -n $child ]]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  if [[ -d $work/wine-prefix ]]; then
    WINEPREFIX=$work/wine-prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
  local index
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" 2>/dev/null || umount --lazy "${mounted[index]}" || true
  done
  if [[ -n $(mounts_under_root) ]]; then
    echo "fresh machine check: still mounted, so $work is left in place:" >&2
    mounts_under_root >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_in_root() {  # TYPE-OR---bind SOURCE TARGET
  mkdir -p "$root$3"
  if [[ $1 == --bind ]]; then mount --bind "$2" "$root$3"; else mount -t "$1" "$2" "$root$3"; fi
  mounted+=("$root$3")
}

# --- What the README says -------------------------------------------------

# The text of the "## Quick start" section, up to the next "## " heading.
quick_start=$(awk '/^## /{ inside = ($0 == "## Quick start") ; next } inside' README.md)
apt_line=$(grep -o '`sudo apt-get install [^`]*`' <<<"$quick_start" | head -n 1 | tr -d '`')
[[ -n $apt_line ]] || fail "README.md's quick start names no \`sudo apt-get install\` line"
read -r -a readme_packages <<<"${apt_line#sudo apt-get install }"
mapfile -t quick_start_commands < <(awk '/^```sh$/{ inside = 1; next } /^```$/{ if (inside) exit } inside' <<<"$quick_start")
((${#quick_start_commands[@]} == 2)) || fail "README.md's quick start holds ${#quick_start_commands[@]} commands, not two"
say "the README's packages: ${readme_packages[*]}"

# --- The same Debian archive as this machine's ------------------------------

# The host's Debian 12 entries (one-line .list files and deb822 .sources),
# written into the root as its only sources; the first is debootstrap's.
debian_sources=$(python3 - /etc/apt/sources.list /etc/apt/sources.list.d/* <<'EOF'
import pathlib, sys
suites = ("bookworm", "bookworm-updates", "bookworm-security")
entries = []
for name in sys.argv[1:]:
    path = pathlib.Path(name)
    if not path.is_file():
        continue
    text = path.read_text(errors="replace")
    if name.endswith(".list"):
        for line in text.splitlines():
            words = line.split("#", 1)[0].split()
            if words[:1] != ["deb"]:
                continue
            words = [w for w in words[1:] if not w.startswith("[")]
            if len(words) >= 3 and words[1] in suites and "main" in words[2:]:
                entries.append((words[0], words[1]))
    elif name.endswith(".sources"):
        for paragraph in text.split("\n\n"):
            fields = {}
            for line in paragraph.splitlines():
                if line.startswith("#") or ":" not in line or line[0].isspace():
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if "deb" not in fields.get("types", []) or fields.get("enabled", ["yes"]) == ["no"]:
                continue
            if "main" not in fields.get("components", []):
                continue
            for uri in fields.get("uris", []):
                for suite in fields.get("suites", []):
                    if suite in suites:
                        entries.append((uri, suite))
for uri, suite in dict.fromkeys(entries):
    print(uri, suite)
EOF
)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$debian_sources")
[[ -n $mirror ]] || fail "this machine's apt sources name no Debian 12 (bookworm) archive"

# --- A minbase root -----------------------------------------------------------

say "debootstrap --variant=minbase bookworm"
started=$SECONDS
bounded 1200 debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$root" "$mirror" \
  >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
while read -r uri suite; do
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n' \
    "$uri" "$suite"
done <<<"$debian_sources" >"$root/etc/apt/sources.list.d/debian.sources"
rm -f "$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount_in_root proc proc /proc
mount_in_root --bind /dev /dev
mount_in_root --bind /dev/pts /dev/pts
chroot "$root" useradd --create-home --shell /bin/bash newcomer
say "made in $((SECONDS - started)) s"

as_root() { bounded 1800 chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
as_newcomer() {  # COMMAND, run by bash in the clone
  bounded 1800 chroot --userspec=newcomer:newcomer "$root" /usr/bin/env -i HOME=/home/newcomer USER=newcomer \
    PATH=/usr/local/bin:/usr/bin:/bin /bin/bash -c "cd ~/drinkconv && $1"
}
apt_install() {  # apt-get install ARGUMENTS..., with the cache's packages
  cp -n "$cache/apt/"*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
  as_root apt-get install -y "$@" >"$work/apt.log" 2>&1 || { tail -n 30 "$work/apt.log" >&2; return 1; }
  cp -n "$root/var/cache/apt/archives/"*.deb "$cache/apt/" 2>/dev/null || true
}

# --- The README's two commands ----------------------------------------------

started=$SECONDS
as_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update failed in the root"; }
apt_install "${readme_packages[@]}" || fail "apt-get install ${readme_packages[*]} failed in the root"
say "the README's packages installed in $((SECONDS - started)) s"

clone=$root/home/newcomer/drinkconv
git clone -q --no-hardlinks "$repository" "$clone"
chroot "$root" chown -R newcomer:newcomer /home/newcomer/drinkconv

started=$SECONDS
say "quick start 1: ${quick_start_commands[0]}"
as_newcomer "${quick_start_commands[0]}" >"$work/first.out" 2>"$work/first.err" ||
  { cat "$work/first.err" >&2; fail "the first quick-start command failed"; }
cmp "$clone/build/sample/drinks.out" "$clone/examples/expected.out" ||
  fail "the sample's drinks.out differs from examples/expected.out"
say "the sample's report is examples/expected.out ($((SECONDS - started)) s)"

started=$SECONDS
say "quick start 2: ${quick_start_commands[1]}"
as_newcomer "${quick_start_commands[1]}" >"$work/second.out" 2>&1 ||
  { tail -n 60 "$work/second.out" >&2; fail "the second quick-start command failed"; }
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$work/second.out" | tail -n 1)
[[ $summary =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] ||
  { tail -n 30 "$work/second.out" >&2; fail "the test summary is '$summary', not every test passed"; }
if grep -E '\*\*\*Skipped|^The following tests did not run:' "$work/second.out" >&2; then
  fail "tests were skipped on a machine with only the README's packages"
fi
say "$summary, none skipped ($((SECONDS - started)) s)"

# --- The Debian package, in the same root -------------------------------------

# Built as doc/building.md builds it, from the same clone.
started=$SECONDS
package_build=$work/package-build
{ cmake -S "$clone" -B "$package_build" -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_TESTS=OFF &&
  bounded 900 cmake --build "$package_build" -j; } >"$work/package-build.log" 2>&1 ||
  { tail -n 30 "$work/package-build.log" >&2; fail "the release build failed"; }
(cd "$package_build" && cpack -G DEB >cpack.log 2>&1) || { cat "$package_build/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(ls "$package_build"/drinkconv_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "the package depends on '$depends', not the C library alone"
cp "$deb" "$root/tmp/"
simulated=$(as_root apt-get install -s "/tmp/$(basename "$deb")" | sed -n 's/^Inst \([^ ]*\).*/\1/p')
[[ $simulated == drinkconv ]] || fail "installing the package would bring in: $simulated"
apt_install man-db || fail "apt-get install man-db failed in the root"
apt_install "/tmp/$(basename "$deb")" || fail "apt-get install ./$(basename "$deb") failed in the root"
libraries=$(as_root ldd /usr/bin/drinkconv | awk '{ print $1 }' | grep -vE '^(linux-vdso\.so\.1|libc\.so\.6|/lib64/ld-linux-x86-64\.so\.2)$' || true)
[[ -z $libraries ]] || fail "the installed program needs $libraries"
mkdir "$root/tmp/sample"
cp "$clone"/examples/drinks[12].dat "$root/tmp/sample/"
chroot "$root" chown -R newcomer:newcomer /tmp/sample
as_newcomer 'cd /tmp/sample && drinkconv' >/dev/null || fail "the installed drinkconv failed on the sample"
cmp "$root/tmp/sample/drinks.out" "$clone/examples/expected.out" || fail "the installed drinkconv's report differs"
manual=$(as_newcomer 'MANWIDTH=80 man -P cat drinkconv' 2>"$work/man.err") || fail "man drinkconv failed: $(cat "$work/man.err")"
[[ ! -s $work/man.err ]] || fail "man drinkconv warned: $(cat "$work/man.err")"
grep -q '^SYNOPSIS' <<<"$manual" || fail "man drinkconv rendered no SYNOPSIS"
say "$(basename "$deb") installs alone (Depends: $depends), converts the sample, and man drinkconv renders ($((SECONDS - started)) s)"

# --- The Windows zip, in a Wine prefix of its own -------------------------------

started=$SECONDS
windows_build=$work/windows-build
{ cmake -S "$clone" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$clone/cmake/windows-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_TESTS=OFF &&
  bounded 900 cmake --build "$windows_build" -j; } >"$work/windows-build.log" 2>&1 ||
  { tail -n 30 "$work/windows-build.log" >&2; fail "the Windows build failed"; }
(cd "$windows_build" && cpack -G ZIP >cpack.log 2>&1) || { cat "$windows_build/cpack.log" >&2; fail "cpack -G ZIP failed"; }
zip=$(ls "$windows_build"/drinkconv-*-win64.zip)
# A new prefix is made first, so that what Wine says while it makes one is
# not taken for the program's words; the zip is unpacked into its C: drive.
prefix=$work/wine-prefix
wine() { WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' bounded 300 /usr/lib/wine/wine64 "$@"; }
wine wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot -i failed"; }
unzip -q "$zip" -d "$prefix/drive_c"
data=$prefix/drive_c/data
mkdir "$data"
cp "$clone"/examples/drinks[12].dat "$data/"
(cd "$data" && wine "$prefix"/drive_c/drinkconv-*-win64/drinkconv.exe >"$work/wine.out" 2>"$work/wine.err") ||
  fail "drinkconv.exe failed in a fresh Wine prefix: $(cat "$work/wine.err")"
cmp "$data/drinks.out" "$clone/examples/expected.out" || fail "drinkconv.exe's report differs from examples/expected.out"
[[ ! -s $work/wine.err ]] || fail "drinkconv.exe said: $(cat "$work/wine.err")"
printf '\r\nDrink data converter%s' "........................" | cmp - "$work/wine.out" ||
  fail "drinkconv.exe's standard output differs from the Linux program's"
say "$(basename "$zip") converts the sample exactly in a fresh Wine prefix ($((SECONDS - started)) s)"
echo "fresh machine check: passed with only '${readme_packages[*]}', in $SECONDS s"
