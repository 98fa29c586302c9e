#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures drinkconv against `cat` on the bundled sample database, and
# against the true 512-byte transfer floor (bench/transfer_floor.cpp) and
# unix2dos on generated databases, and prints one table. bench/README.md says
# what each figure means and why it is measured so.
#
#   bench/run.sh            the sample, 1 MiB, 64 MiB and 256 MiB of drinks1.dat
#   bench/run.sh --smoke    the sample and two tiny databases, few runs:
#                           checks that the benchmark works, measures
#                           nothing worth quoting
#   --page                  with either: also the page in headless Chromium
#                           (bench/page_timing.py), on its default sizes or,
#                           with --smoke, on one tiny database in one round
#   --accuracy              also how often --code-page=auto reads a generated
#                           database back whole (bench/code_page_accuracy.py);
#                           --smoke always checks it on a few databases
#
# $DRINKCONV names another build of the program to measure (e.g. an older
# one, for a before-and-after). Databases go to $BENCH_DIR (default build-bench/data), which should be on
# disk, not in memory; each run writes about 1.5 GiB there at 256 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=false page=false accuracy=false
for argument in "$@"; do
  case $argument in
    --smoke) smoke=true ;;
    --page) page=true ;;
    --accuracy) accuracy=true ;;
    *) echo "usage: bench/run.sh [--smoke] [--page] [--accuracy]" >&2; exit 2 ;;
  esac
done
if $smoke; then
  sizes=(65536 262144); rounds=1; runs=2; sample_pairs=20; pairs=(4 4); page_options=(--sizes 0.0625 --rounds 1)
else
  sizes=(1048576 67108864 268435456); rounds=3; runs=3; sample_pairs=1000; pairs=(100 15 15); page_options=()
fi

# hyperfine, unix2dos, callgrind and GNU time come from Debian's packages.
packages=(cmake make g++ hyperfine dos2unix valgrind time python3)
if $page; then
  packages+=(emscripten node-acorn chromium chromium-driver python3-selenium)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDRINKCONV_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target drinkconv make_database transfer_floor paired_runs >/dev/null
drinkconv=${DRINKCONV:-$PWD/build-bench/drinkconv}
transfer_floor=$PWD/build-bench/bench/transfer_floor
paired_runs=$PWD/build-bench/bench/paired_runs
work=${BENCH_DIR:-$PWD/build-bench/data}
results=$work/results
rm -rf "$results" && mkdir -p "$results"

# user-space instructions of COMMAND..., run in the current directory.
count_instructions() {
  valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$@" >stdout.txt 2>/dev/null
  awk '/^summary:/ {print $2}' callgrind.out
}

# A real database is the size of the sample, and a run is then nearly all
# start-up: drinkconv against cat reading the same two files, in pairs.
sample=$work/sample
mkdir -p "$sample" && cp examples/drinks1.dat examples/drinks2.dat "$sample/"
(
  cd "$sample"
  "$paired_runs" "$sample_pairs" stdout.txt -- "$drinkconv" -- cat drinks1.dat drinks2.dat >"$results/sample-pairs.txt"
  echo "$(count_instructions "$drinkconv") $(count_instructions cat drinks1.dat drinks2.dat)" >"$results/sample.txt"
  # Most databases are the sample's size: each export's whole run, start-up
  # and all, against the report's.
  for format in csv json html; do
    echo "$format $(count_instructions "$drinkconv" "--format=$format")" >>"$results/sample-exports.txt"
  done
)

for index in "${!sizes[@]}"; do
  size=${sizes[$index]}
  dir=$work/$size
  mkdir -p "$dir"
  build-bench/bench/make_database "$size" "$dir"
  cat "$dir"/drinks1.dat "$dir"/drinks2.dat >/dev/null   # warm the page cache
  (cd "$dir" && "$drinkconv" >stdout.txt)
  report_bytes=$(stat -c %s "$dir/drinks.out")
  console_bytes=$(stat -c %s "$dir/stdout.txt")
  input_bytes=$(($(stat -c %s "$dir/drinks1.dat") + $(stat -c %s "$dir/drinks2.dat")))

  # The floor makes drinkconv's transfers, the same number of each, and
  # does nothing else.
  floor="'$transfer_floor' $report_bytes $console_bytes"
  peer="unix2dos -q -n drinks1.dat peer1.out -n drinks2.dat peer2.out"
  for round in $(seq "$rounds"); do
    # Each round runs the three in turn, so that drift in the machine's
    # speed touches all of them alike.
    log=$results/$size-$round.log
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$results/$size-$round.json" \
      -n drinkconv "cd '$dir' && '$drinkconv' >stdout.txt" \
      -n floor "cd '$dir' && $floor >stdout.txt" \
      -n unix2dos "cd '$dir' && $peer" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  done
  # Paired runs against the floor, for the ratio of wall times.
  (cd "$dir" && "$paired_runs" "${pairs[$index]}" stdout.txt -- "$drinkconv" -- "$transfer_floor" "$report_bytes" \
    "$console_bytes" >"$results/$size-pairs.txt")
  peer_bytes=$((input_bytes + $(stat -c %s "$dir/peer1.out") + $(stat -c %s "$dir/peer2.out")))

  # Each export against the report, in pairs, in the same constant memory.
  for format in csv json html; do
    (cd "$dir" && "$paired_runs" "${pairs[$index]}" stdout.txt -- "$drinkconv" "--format=$format" -- "$drinkconv" \
      >"$results/$size-$format-pairs.txt")
    export_rss=$(cd "$dir" && /usr/bin/time -f %M "$drinkconv" "--format=$format" 2>&1 >stdout.txt | tail -n 1)
    echo "$format $export_rss $(stat -c %s "$dir/drinks.$format")" >>"$results/$size-exports.txt"
    rm -f "$dir/drinks.$format"
  done
  # Choosing the code page from the text against giving it: the export
  # that reads the database once more first.
  (cd "$dir" && "$paired_runs" "${pairs[$index]}" stdout.txt -- "$drinkconv" --format=json --code-page=auto -- \
    "$drinkconv" --format=json >"$results/$size-auto-pairs.txt")
  rm -f "$dir/drinks.json"

  rss=$(cd "$dir" && /usr/bin/time -f %M "$drinkconv" 2>&1 >stdout.txt | tail -n 1)
  instructions=0
  if ((index == 0)); then
    instructions=$(cd "$dir" && count_instructions "$drinkconv")
  fi
  printf '%s %s %s %s %s %s\n' "$size" "$input_bytes" "$report_bytes" "$peer_bytes" "$rss" "$instructions" \
    >>"$results/sizes.txt"
  rm -f "$dir"/drinks.out "$dir"/peer?.out
done

python3 bench/summarise.py "$results"

if $smoke || $accuracy; then
  echo
  # The figures of a smoke run mean nothing; it fails only when the script does.
  accuracy_options=()
  $smoke && accuracy_options=(--smoke)
  timeout --kill-after=10 1800 python3 bench/code_page_accuracy.py "${accuracy_options[@]}" --drinkconv "$drinkconv"
fi

if $page; then
  cmake --preset web >/dev/null
  cmake --build --preset web -j "$(nproc)" >/dev/null
  echo
  echo "The page in headless Chromium:"
  # Each wait inside has its own bound; this one is on the whole run.
  timeout --kill-after=10 1800 /usr/bin/python3 bench/page_timing.py "${page_options[@]}" --work "$work" \
    --drinkconv "$drinkconv" --make-database build-bench/bench/make_database
fi
