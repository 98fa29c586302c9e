#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A batch's cost against its size: 100 and 1,000 folders, each holding the
# sample database, converted by one run (-q, each into its own folder).
# Prints, for each size, the median wall time of RUNS runs and the system
# calls of one, counted by strace -c when it is installed. A batch that
# compared every pair of folders by opening them grew as the square of its
# size; this shows how near a line it is.
#
#   bench/batch_timing.sh [DRINKCONV]    # default build/drinkconv
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/drinkconv}")
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_folders() {
  local count=$1 folder=$work/$1 i
  mkdir "$folder"
  for ((i = 0; i < count; ++i)); do
    mkdir "$folder/disk$i"
    cp examples/drinks1.dat examples/drinks2.dat "$folder/disk$i/"
  done
}

# The median of RUNS wall times, in seconds.
median_wall() {
  local folder=$1 i start end
  local -a times=()
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    (cd "$folder" && timeout 300 "$program" -q disk*)
    end=$(date +%s.%N)
    times+=("$(printf '%.3f' "$(echo "$end - $start" | bc)")")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# "openat close newfstatat read total" for one run.
calls() {
  local folder=$1
  if ! command -v strace >/dev/null; then
    echo "- - - - -"
    return
  fi
  (cd "$folder" && timeout 300 strace -f -c -o "$work/strace.txt" "$program" -q disk*)
  awk '$NF == "openat" || $NF == "close" || $NF == "newfstatat" || $NF == "read" { n[$NF] = $4 }
       $NF == "total" { total = $4 }
       END { printf "%s %s %s %s %s\n", n["openat"], n["close"], n["newfstatat"], n["read"], total }' \
    "$work/strace.txt"
}

printf '| folders | wall time, median of %d, s | openat | close | newfstatat | read | all system calls |\n' "$runs"
printf '|---|---|---|---|---|---|---|\n'
declare -A wall
for count in 100 1000; do
  make_folders "$count"
  wall[$count]=$(median_wall "$work/$count")
  read -r openat close stat reads total <<<"$(calls "$work/$count")"
  printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$count" "${wall[$count]}" "$openat" "$close" "$stat" "$reads" "$total"
done
printf '\n1,000 folders / 100 folders, wall time: %s (linear is 10)\n' \
  "$(echo "scale=2; ${wall[1000]} / ${wall[100]}" | bc)"
