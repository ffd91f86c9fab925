#!/usr/bin/python3
# Where a station's receive recording (--record-rx) sits on the band's own recording: each
# quarter second of it is found in the band by cross-correlation, and every change of the
# offset is printed. Within a receive period the offset stays put; it grows by the time
# the station was transmitting; any other change is audio the station lost (or was given
# twice). Usage: align_receive.py BAND.raw (float32, 12000/s, mono) RX.wav
import subprocess
import sys

import numpy as np

RATE = 12000
CHUNK = RATE // 4


def main():
    band = np.fromfile(sys.argv[1], dtype=np.float32)
    raw = subprocess.run(["sox", sys.argv[2], "-t", "raw", "-e", "floating-point", "-b", "32",
                          "-c", "1", "-"], capture_output=True, check=True).stdout
    rx = np.frombuffer(raw, dtype=np.float32)

    def best(chunk, lo, hi):
        lo, hi = max(0, lo), min(len(band) - len(chunk), hi)
        if hi <= lo:
            return None, 0.0
        seg = band[lo:hi + len(chunk)]
        n = 1 << int(np.ceil(np.log2(len(seg) + len(chunk))))
        c = np.fft.irfft(np.fft.rfft(seg, n) * np.conj(np.fft.rfft(chunk, n)), n)[:hi - lo + 1]
        k = int(np.argmax(c))
        energy = np.sqrt(np.sum(chunk ** 2) * np.sum(band[lo + k:lo + k + len(chunk)] ** 2))
        return lo + k, c[k] / (energy + 1e-9)

    offset = None
    for i in range(0, len(rx) - CHUNK, CHUNK):
        chunk = rx[i:i + CHUNK]
        if offset is None:
            at, match = best(chunk, 0, len(band) - CHUNK)
        else:
            at, match = best(chunk, i + offset - 200, i + offset + 200)
            if at is None or match < 0.9:
                at, match = best(chunk, i + offset - 200, i + offset + RATE * 30)
        if at is None:
            continue
        if offset is None or at - i != offset:
            step = 0.0 if offset is None else (at - i - offset) * 1000 / RATE
            print(f"receive {i / RATE:8.2f} s = band {at / RATE:8.2f} s  "
                  f"({step:+9.1f} ms, match {match:.2f})")
        offset = at - i


if __name__ == "__main__":
    main()
