#!/usr/bin/python3
"""Checks that qor-audioinfo reads back exactly the tags make_fixtures.py wrote.

Usage: check_fixture_tags.py QOR_AUDIOINFO FIXTURE_DIR
"""
import json
import os
import subprocess
import sys


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
        expected = json.load(f)
    failures = []
    for name, want in expected.items():
        # One file per run: the next read would overwrite the extracted cover.
        out = subprocess.run([tool, os.path.join(folder, name)], capture_output=True, text=True)
        got = json.loads(out.stdout)
        if not got["Ok"]:
            failures.append(f"{name}: {got['ErrorMsg2']}")
            continue
        for field, value in want.items():
            if field == "CoverBytes":
                size = os.path.getsize(got["ImageFn"]) if got["ImageFn"] else -1
                if size != value:
                    failures.append(f"{name}: cover file holds {size} bytes, not {value}")
                if got["ImageSize"] not in ("", str(value)):
                    failures.append(f"{name}: ImageSize {got['ImageSize']}, not {value}")
            elif got.get(field) != value:
                failures.append(f"{name}: {field} is {got.get(field)!r}, not {value!r}")
        if "TrackGain" in want and abs(got["ReplayGainT"] - 0.5) > 0.001:
            failures.append(f"{name}: ReplayGainT {got['ReplayGainT']}")
        if "AlbumGain" in want and abs(got["ReplayGainA"] - 1.4125) > 0.001:
            failures.append(f"{name}: ReplayGainA {got['ReplayGainA']}")
    for failure in failures:
        print(failure)
    print(f"checked {len(expected)} tagged fixtures, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
