#!/usr/bin/env bash
# Makes silence_3s.mp3: three seconds of 44.1 kHz stereo silence, the music stand-in of
# the tests (the program only needs a stream that plays and reports a position).
set -euo pipefail
cd "$(dirname "$0")"
head -c $((44100 * 4 * 3)) /dev/zero |
  lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 32 --resample 44.1 - silence_3s.mp3
