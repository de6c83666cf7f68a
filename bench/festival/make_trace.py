#!/usr/bin/env python3
# The festival's measured trace, as a spectrum analyser exports it: a sweep
# of 470-608 MHz in 50 kHz bins (2,761 points) on the festival site.  It
# holds the noise floor (-104 dBm with a few dB of ripple), the eight
# digital TV stations of the plan (US channels 15, 17, 19, 22, 25, 28, 31
# and 34: a flat 5.38 MHz pedestal at -58 to -71 dBm with the pilot 0.31 MHz
# above the lower edge), a distant low-power TV station in channel 27 at
# -89 dBm (under the threshold of -85), and two carriers the TV channels do
# not explain: a neighbouring stage's in-ear monitor at 500.125 MHz and a
# news crew's link at 583.350 MHz.  Written to standard output; the seed is
# fixed, so the file is the same on every run.
import random

rng = random.Random(26)
tv = {15: -62.0, 17: -58.5, 19: -66.0, 22: -60.0, 25: -71.0, 28: -64.5, 31: -59.0, 34: -68.0}
faint_tv = {27: -89.0}
carriers = [(500.125, -72.0, 0.2), (583.350, -77.5, 0.15)]  # centre, level, width


def level(f):
    v = -104.0 + rng.uniform(-2.5, 2.5)
    for ch, top in list(tv.items()) + list(faint_tv.items()):
        lo = 470 + 6 * (ch - 14)
        if lo + 0.31 <= f <= lo + 5.69:
            v = max(v, top + rng.uniform(-1.0, 1.0))
        if abs(f - (lo + 0.31)) < 0.026:
            v = max(v, top + 11.0)
    for centre, top, width in carriers:
        if abs(f - centre) <= width / 2:
            v = max(v, top + rng.uniform(-0.8, 0.8))
    return v


print("Spectrum analyser export")
print("Start,470.000000,MHz")
print("Stop,608.000000,MHz")
print("RBW,30,kHz")
print("Points,2761")
print("Frequency (MHz),Level (dBm)")
for i in range(2761):
    f = 470 + 0.05 * i
    print(f"{f:.3f},{level(f):.1f}")
