#!/usr/bin/env bash
# How well follow mode keeps the band on the word being spoken: scripts read by espeak-ng at
# 130, 160 and 200 words a minute, clean and with noise mixed in at 10 dB SNR, as written,
# with a paragraph left out and with a sentence added. The program follows each recording
# in real time (--voice-input); per case it reports the median and 95th-percentile distance
# in words between the spoken word and the word on the band, how long after a skip the band
# was back on the reader's line, and the CPU the whole program used.
# Usage: bench/voice_follow.sh [build directory, default: build]
#   WORDS="300 1500"   script lengths; the longest is read at 160 words a minute only
#   JOBS=6             cases run side by side (each takes as long as its recording)
#   KEEP=DIR           the cases' scripts, recordings and results are kept in DIR
#   ONLY=PATTERN       only the cases whose names match (a grep pattern: ONLY=skip)
#   ALIGNER_ONLY=1     no program and no real time: the aligner alone follows what the
#                      recogniser heard (bench_voice_replay), a quick way to try its constants
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
program="$build/bin/vellumora"
read -r -a lengths <<< "${WORDS:-300 1500}"
jobs=${JOBS:-6}
if [ -n "${KEEP:-}" ]; then
    work=$(realpath -m "$KEEP")
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
replayer="$build/bin/bench_voice_replay"
for tool in espeak-ng sox soxi xvfb-run; do
    command -v "$tool" >/dev/null || { echo "voice_follow: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
[ -x "$program" ] || { echo "voice_follow: build the program first ($program)" >&2; exit 1; }
if [ -n "${ALIGNER_ONLY:-}" ] && [ ! -x "$replayer" ]; then
    echo "voice_follow: build bench_voice_replay first ($replayer)" >&2
    exit 1
fi

# The script, the sentences spoken and their recording: DIR WORDS WPM NOISE VARIANT
make_recording() {
    local dir=$1 words=$2 wpm=$3 noise=$4 variant=$5
    python3 "$root/bench/voice/make_case.py" script "$words" "$words" "$variant" "$dir"
    python3 -c 'import json,sys; [print(s[0]) for s in json.load(open(sys.argv[1]))["spoken"]]' "$dir/sentences.json" > "$dir/sentences.txt"
    local pieces=() n=0
    : > "$dir/durations.txt"
    while IFS= read -r sentence; do
        espeak-ng -s "$wpm" -w "$dir/s$n.wav" "$sentence"
        sox "$dir/s$n.wav" -r 16000 "$dir/t$n.wav" 2>/dev/null
        soxi -D "$dir/t$n.wav" >> "$dir/durations.txt"
        pieces+=("$dir/t$n.wav")
        n=$((n + 1))
    done < "$dir/sentences.txt"
    sox "${pieces[@]}" "$dir/speech.wav"
    python3 "$root/bench/voice/make_case.py" timeline "$dir"
    if [ "$noise" = noisy ]; then
        # Pink noise 10 dB below the speech's RMS level.
        local length speech_rms noise_rms
        length=$(soxi -D "$dir/speech.wav")
        sox -n -r 16000 -c 1 -b 16 "$dir/noise.wav" synth "$length" pinknoise vol 0.5
        speech_rms=$(sox "$dir/speech.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
        noise_rms=$(sox "$dir/noise.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
        local scale
        scale=$(python3 -c "print($speech_rms / $noise_rms / 10 ** (10 / 20))")
        sox -m "$dir/speech.wav" -v "$scale" "$dir/noise.wav" "$dir/noisy.wav"
    fi
}

# One case: NAME WORDS WPM NOISE(clean|noisy) VARIANT(plain|skip|adlib) NUMBER
run_case() {
    local name=$1 words=$2 wpm=$3 noise=$4 variant=$5 number=$6
    local dir="$work/$name"
    mkdir -p "$dir/data"
    local recording="$dir/speech.wav"
    [ "$noise" = noisy ] && recording="$dir/noisy.wav"
    # A kept case is read from its recording again.
    [ -s "$recording" ] || make_recording "$dir" "$words" "$wpm" "$noise" "$variant"
    if [ -n "${ALIGNER_ONLY:-}" ]; then
        [ -s "$dir/heard.json" ] || "$replayer" record "$dir" "$recording"
        "$replayer" replay "$dir" > "$dir/result.txt"
        return
    fi
    # Timed inside the virtual display: the figure is the program's own, without the X server.
    VELLUMORA_DATA_DIR="$dir/data" QT_QUICK_BACKEND=software xvfb-run -a -n $((200 + number)) -s "-screen 0 1280x900x24" \
        /usr/bin/time -f "%U %S %e" -o "$dir/time.txt" "$program" --voice-input "$recording" --voice-exit "$dir/talk.md" \
        > "$dir/out.txt" 2> "$dir/err.txt" || true
    local cpu wall
    read -r user system wall < <(tail -1 "$dir/time.txt")
    cpu=$(python3 -c "print($user + $system)")
    printf '%-28s %s\n' "$name" "$(python3 "$root/bench/voice/score.py" "$dir" "$dir/out.txt" "$cpu" "$wall")" > "$dir/result.txt"
    grep -q '^voice ' "$dir/out.txt" || tail -2 "$dir/err.txt" >> "$dir/result.txt"
}

# The longest script first: it takes longest, and runs beside the others.
cases=()
if [ "${#lengths[@]}" -gt 1 ]; then
    longest=${lengths[-1]}
    cases+=("${longest}w-160wpm-clean-plain $longest 160 clean plain" "${longest}w-160wpm-noisy-plain $longest 160 noisy plain")
    unset 'lengths[-1]'
fi
for words in "${lengths[@]}"; do
    for wpm in 130 160 200; do
        for noise in clean noisy; do
            for variant in plain skip adlib; do
                cases+=("${words}w-${wpm}wpm-$noise-$variant $words $wpm $noise $variant")
            done
        done
    done
done

if [ -n "${ONLY:-}" ]; then
    chosen=()
    for entry in "${cases[@]}"; do
        if grep -q -- "$ONLY" <<< "${entry%% *}"; then chosen+=("$entry"); fi
    done
    cases=("${chosen[@]}")
fi
echo "== follow mode: ${#cases[@]} cases, $jobs at a time, each as long as its recording"
running=0
number=0
for entry in "${cases[@]}"; do
    # shellcheck disable=SC2086
    run_case $entry "$number" &
    number=$((number + 1))
    # xvfb-run picks a free display by trying one after another: started apart, two runs
    # do not race for the same one.
    [ -n "${ALIGNER_ONLY:-}" ] || sleep 3
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
for entry in "${cases[@]}"; do
    cat "$work/${entry%% *}/result.txt" 2>/dev/null || echo "${entry%% *}: no result"
done
echo "   distance: |spoken word - word on the band| once a second, in words; back after skip: until within 8 words"
