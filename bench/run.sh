#!/usr/bin/env bash
# Measures drinkconv against the 512-byte transfer floor and against unix2dos
# on generated databases, and prints one table. See the README's
# "Performance" section for what each figure means.
#
#   bench/run.sh            1 MiB and 256 MiB of drinks1.dat
#   bench/run.sh --smoke    two tiny databases, one short round: checks that
#                           the benchmark works, measures nothing worth quoting
#
# Databases go to $BENCH_DIR (default build-bench/data), which should be on
# disk, not in memory; each run writes about 1.5 GiB there at 256 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --smoke ]]; then
  sizes=(65536 262144); rounds=1; runs=2
else
  sizes=(1048576 268435456); rounds=3; runs=3
fi

# hyperfine, unix2dos, callgrind and GNU time come from Debian's packages.
packages=(cmake make g++ hyperfine dos2unix valgrind time python3)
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
cmake --build build-bench -j "$(nproc)" --target drinkconv make_database >/dev/null
drinkconv=$PWD/build-bench/drinkconv
work=${BENCH_DIR:-$PWD/build-bench/data}
results=$work/results
rm -rf "$results" && mkdir -p "$results"

for size in "${sizes[@]}"; do
  dir=$work/$size
  mkdir -p "$dir"
  build-bench/bench/make_database "$size" "$dir"
  cat "$dir"/drinks1.dat "$dir"/drinks2.dat >/dev/null   # warm the page cache
  (cd "$dir" && "$drinkconv" >stdout.txt)
  report_bytes=$(stat -c %s "$dir/drinks.out")
  input_bytes=$(($(stat -c %s "$dir/drinks1.dat") + $(stat -c %s "$dir/drinks2.dat")))

  # The floor moves the same bytes in the same 512-byte transfers and does
  # nothing else.
  floor="dd if=drinks1.dat of=/dev/null bs=512 status=none && dd if=drinks2.dat of=/dev/null bs=512 status=none"
  floor+=" && dd if=/dev/zero of=floor.out bs=512 iflag=count_bytes count=$report_bytes status=none"
  peer="unix2dos -q -n drinks1.dat peer1.out -n drinks2.dat peer2.out"
  for round in $(seq "$rounds"); do
    # Each round runs the three in turn, so that drift in the machine's
    # speed touches all of them alike.
    log=$results/$size-$round.log
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$results/$size-$round.json" \
      -n drinkconv "cd '$dir' && '$drinkconv' >stdout.txt" \
      -n floor "cd '$dir' && $floor" \
      -n unix2dos "cd '$dir' && $peer" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  done
  peer_bytes=$((input_bytes + $(stat -c %s "$dir/peer1.out") + $(stat -c %s "$dir/peer2.out")))

  rss=$(cd "$dir" && /usr/bin/time -f %M "$drinkconv" 2>&1 >stdout.txt | tail -n 1)
  instructions=0
  if [[ $size == "${sizes[0]}" ]]; then
    (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$drinkconv" >stdout.txt 2>/dev/null)
    instructions=$(awk '/^summary:/ {print $2}' "$dir/callgrind.out")
  fi
  printf '%s %s %s %s %s %s\n' "$size" "$input_bytes" "$report_bytes" "$peer_bytes" "$rss" "$instructions" \
    >>"$results/sizes.txt"
  rm -f "$dir"/drinks.out "$dir"/floor.out "$dir"/peer?.out
done

python3 bench/summarise.py "$results"
