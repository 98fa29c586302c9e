# SPDX-License-Identifier: MIT
"""Prints the benchmark table from the files bench/run.sh leaves in RESULTS."""

import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])


def mib(size):
    return f"{size / 1048576:g} MiB" if size >= 1048576 else f"{size / 1024:g} KiB"


def pairs(name):
    """The paired runs in NAME: a list of (wall A, wall B, user A, user B, system A, system B)."""
    return [tuple(map(float, line.split())) for line in (results / name).read_text().splitlines()]


def paired_summary(label_a, label_b, runs):
    """Medians of each command and the median of the per-pair ratios of wall time."""
    print(f"{len(runs)} pairs, each run right after the other, the order swapped every pair")
    print(f"{'command':<10} {'median wall':>12} {'user':>10} {'system':>10}")
    for column, label in enumerate((label_a, label_b)):
        wall, user, system = (statistics.median(run[column + offset] for run in runs) for offset in (0, 2, 4))
        print(f"{label:<10} {wall * 1e3:>10.3f}ms {user * 1e3:>8.2f}ms {system * 1e3:>8.2f}ms")
    ratio = statistics.median(run[0] / run[1] for run in runs)
    print(f"{label_a} / {label_b}, paired median of wall-time ratios: {ratio:.3f}")


print("the sample database (examples/), against cat drinks1.dat drinks2.dat")
paired_summary("drinkconv", "cat", pairs("sample-pairs.txt"))
drinkconv_instructions, cat_instructions = map(int, (results / "sample.txt").read_text().split())
print(f"user-space instructions (callgrind): drinkconv {drinkconv_instructions}, cat {cat_instructions},"
      f" ratio {drinkconv_instructions / cat_instructions:.3f}")
for export_line in (results / "sample-exports.txt").read_text().splitlines():
    export_format, export_instructions = export_line.split()
    print(f"--format={export_format}: {export_instructions} user-space instructions,"
          f" {int(export_instructions) / drinkconv_instructions:.2f} times the report's")

for line in (results / "sizes.txt").read_text().splitlines():
    size, input_bytes, report_bytes, peer_bytes, rss_kib, instructions = map(int, line.split())
    times = {}
    for round_file in sorted(results.glob(f"{size}-*.json")):
        for result in json.loads(round_file.read_text())["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    moved = {"drinkconv": input_bytes + report_bytes, "floor": input_bytes + report_bytes, "unix2dos": peer_bytes}
    median = {name: statistics.median(values) for name, values in times.items()}
    rate = {name: moved[name] / median[name] for name in times}

    print(f"\ndrinks1.dat of {mib(size)} ({size} bytes), {len(times['drinkconv'])} runs each with hyperfine")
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
    print("against the floor:", end=" ")
    paired_summary("drinkconv", "floor", pairs(f"{size}-pairs.txt"))
    for export_line in (results / f"{size}-exports.txt").read_text().splitlines():
        export_format, export_rss, export_bytes = export_line.split()
        print(f"--format={export_format} ({int(export_bytes)} bytes, peak resident memory {export_rss} KiB)"
              " against the report:", end=" ")
        export_pairs = pairs(f"{size}-{export_format}-pairs.txt")
        paired_summary(export_format, "report", export_pairs)
        # An export writes more or fewer bytes than the report: its cost is
        # compared per byte written, the wall-time ratio over the ratio of sizes.
        per_byte = statistics.median(run[0] / run[1] for run in export_pairs) / (int(export_bytes) / report_bytes)
        print(f"{export_format} / report, wall time per byte written: {per_byte:.3f}")
    print("--format=json --code-page=auto against --format=json:", end=" ")
    paired_summary("auto", "given", pairs(f"{size}-auto-pairs.txt"))
