#!/usr/bin/python3
"""Times mutagen reading tags and stream facts of every file listed on stdin.
Prints the median CPU seconds of ROUNDS rounds. Usage: mutagen_rate.py ROUNDS < file-list"""
import statistics
import sys
import time

import mutagen
import mutagen.aac


def read(path):
    f = mutagen.aac.AAC(path) if path.endswith(".aac") else mutagen.File(path)
    info = f.info
    return (info.length, info.sample_rate, f.tags is not None and len(f.tags.keys()))


paths = sys.stdin.read().split("\n")[:-1]
times = []
for _ in range(int(sys.argv[1])):
    start = time.process_time()
    for path in paths:
        read(path)
    times.append(time.process_time() - start)
print(statistics.median(times))
