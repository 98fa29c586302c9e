"""Prints the benchmark table from the files bench/run.sh leaves in RESULTS."""

import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])


def mib(size):
    return f"{size / 1048576:g} MiB" if size >= 1048576 else f"{size / 1024:g} KiB"


for line in (results / "sizes.txt").read_text().splitlines():
    size, input_bytes, report_bytes, peer_bytes, rss_kib, instructions = map(int, line.split())
    times = {}
    for round_file in sorted(results.glob(f"{size}-*.json")):
        for result in json.loads(round_file.read_text())["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    moved = {"drinkconv": input_bytes + report_bytes, "floor": input_bytes + report_bytes, "unix2dos": peer_bytes}
    median = {name: statistics.median(values) for name, values in times.items()}
    rate = {name: moved[name] / median[name] for name in times}

    print(f"\ndrinks1.dat of {mib(size)} ({size} bytes), {len(times['drinkconv'])} runs each")
    print(f"{'command':<10} {'median':>9} {'spread (min-max)':>20} {'MB moved/s':>11}")
    for name in ("drinkconv", "floor", "unix2dos"):
        values = times[name]
        print(f"{name:<10} {median[name]:>8.3f}s {min(values):>9.3f}-{max(values):.3f}s {rate[name] / 1e6:>11.1f}")
    print(f"drinkconv / floor, wall time:          {median['drinkconv'] / median['floor']:.3f}")
    print(f"drinkconv / unix2dos, bytes moved/s:   {rate['drinkconv'] / rate['unix2dos']:.3f}")
    print(f"peak resident memory of drinkconv:     {rss_kib} KiB")
    if instructions:
        print(f"user-space instructions per drinks1.dat byte (callgrind): {instructions / size:.2f}"
              f" ({instructions} in all)")
