#!/usr/bin/env python3
"""Scores one follow-mode run: the distance in words between the word being spoken and the
script word on the band, once a second (median and 95th percentile), and for a skip, how long
the band took to come back within a line of the reader.

  score.py CASE_DIR PROGRAM_OUTPUT CPU_SECONDS WALL_SECONDS
"""
import json
import re
import statistics
import sys

# Within this many words the band shows the line being read.
ON_THE_LINE = 8


def spoken_at(t, timeline):
    """The script word being spoken at t: within a sentence, in proportion to the time; during
    an ad-lib or a pause, the last word said."""
    word = 0
    for start, end, first, count in timeline:
        if t < start:
            break
        if first is None:
            continue
        word = first + min(count - 1, int((t - start) / max(end - start, 1e-3) * count))
    return word


def main(case_dir, output, cpu, wall):
    with open(f"{case_dir}/timeline.json") as source:
        case = json.load(source)
    timeline = case["timeline"]
    lines = [tuple(map(float, m.groups())) for m in re.finditer(r"voice t=([0-9.]+) heard=(\d+) band=(-?\d+) of=(\d+)", open(output).read())]
    distances = []
    samples = []
    for t, _, band, _ in lines:
        if t > case["length"]:
            break
        spoken = spoken_at(t, timeline)
        distances.append(abs(band - spoken))
        samples.append((t, band, spoken))
    if not distances:
        print("no result: the program printed no lines")
        return
    distances.sort()
    p95 = distances[min(len(distances) - 1, int(round(0.95 * (len(distances) - 1))))]
    # The skip: the first sentence whose first word is not right after the one before.
    lag = "-"
    previous_end = None
    for start, end, first, count in timeline:
        if first is None:
            continue
        if previous_end is not None and first != previous_end:
            back = next((t for t, band, spoken in samples if t >= start and abs(band - spoken) <= ON_THE_LINE), None)
            lag = f"{back - start:.1f} s" if back is not None else "never"
            break
        previous_end = first + count
    print(f"median {statistics.median(distances):.1f}  p95 {p95:.1f} words  back after skip {lag}  "
          f"CPU {100 * cpu / max(wall, 1e-3):.0f}% of one core  ({len(distances)} samples)")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]))
