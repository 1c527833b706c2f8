"""The gap at the track change in a recording (16-bit stereo at 44.1 kHz) of two tracks cut
from one continuous tone: the longest run of silent samples between the first sound and the
last, in samples of the first channel. A tone crosses zero between two samples, so a run of
one or two near-silent samples is part of the tone, not a gap."""
import array
import sys

QUIET = 60
samples = array.array("h", open(sys.argv[1], "rb").read())[::2]
loud = [i for i, s in enumerate(samples) if abs(s) > 300]
if not loud:
    sys.exit("nothing was heard")
run = longest = 0
for s in samples[loud[0]:loud[-1]]:
    run = run + 1 if abs(s) < QUIET else 0
    longest = max(longest, run)
print(longest if longest > 2 else 0)
