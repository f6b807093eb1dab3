#!/bin/sh
# make-song.sh OUT BPM BARS BREAK_AT_BAR SWING [RATE] [QUIET_SECONDS]: a song of drums and bass
# made with sox: a kick on every beat, a hi-hat and a bass note on every off-beat
# (swung: two thirds into the beat when SWING is 1), BARS bars of four beats with a
# two-bar break (silence) from bar BREAK_AT_BAR, and QUIET_SECONDS of silence at both ends.
set -e
out=$1 bpm=$2 bars=$3 brk=$4 swing=$5 rate=${6:-22050} quiet=${7:-0}
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
beat=$(calc "60/$bpm")
S="-r $rate -c 1 -b 16"
kick="synth 0.09 sine 150:45 fade q 0.002 0.09 0.08"
sox -R -n $S $d/k.wav $kick pad 0 $(calc "$beat-0.09")
if [ "$swing" = 1 ]; then off=$(calc "$beat*2/3"); else off=$(calc "$beat/2"); fi
sox -R -V1 -n $S $d/h.wav synth 0.04 whitenoise gain -6 highpass 3000 fade q 0.001 0.04 0.035 gain -4 pad $off $(calc "$beat-$off-0.04")
sox -R -V1 -n $S $d/b.wav synth 0.2 square 55 gain -6 lowpass 400 fade q 0.005 0.2 0.1 gain -10 pad $off $(calc "$beat-$off-0.2")
sox -R -m $d/k.wav $d/h.wav $d/b.wav $d/beat.wav
sox -R $d/beat.wav $d/bar.wav repeat 3
sox -R -n $S $d/rest.wav trim 0 $(calc "$beat*8")
n1=$((brk-1)); n2=$((bars-brk-3))
sox -R $d/bar.wav $d/a.wav repeat $n1
sox -R $d/bar.wav $d/c.wav repeat $n2
if [ "$quiet" != 0 ]; then
  sox -R -n $S $d/q.wav trim 0 $quiet
  sox -R $d/q.wav $d/a.wav $d/rest.wav $d/c.wav $d/q.wav $out
else
  sox -R $d/a.wav $d/rest.wav $d/c.wav $out
fi
