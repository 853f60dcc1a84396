#!/usr/bin/env bash
# Runs the whole-program probes side by side in one go, for comparing figures on one quiet
# machine: start-up against a bare Qt Quick window, memory with long scripts, motion at
# reading speeds under both renderers, a key probe and the Markdown renderer alone.
# Usage: bench/figures.sh [build directory, default: build]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
x() { xvfb-run -a -s "-screen 0 1600x1000x24" "$@" 2>/dev/null || true; }
# The lines of a probe's report; a probe that failed says so instead of ending the run.
show() { grep -E "$1" || echo "   (no result: the probe failed)"; }

# Scripts of 500 KB, 1 MB, 5 MB and 10 MB made of the same Markdown section.
section() {
    printf '## Section %d\n\nThis is paragraph one of section %d. Read it **slowly** and *clearly*, with a pause at the end of every sentence. The audience follows the rhythm of your voice, not the words alone.\n\n- First point to make, with `a detail`\n- Second point, a little longer than the first one\n- Third point closes the list\n\n> A quotation worth repeating, in section %d.\n\n1. Breathe in\n2. Look at the camera\n3. Smile and go on\n\n' "$1" "$1" "$1"
}
i=1
while [ "$(stat -c %s "$work/500k.md" 2>/dev/null || echo 0)" -lt 512000 ]; do section $i >> "$work/500k.md"; i=$((i + 1)); done
cat "$work/500k.md" "$work/500k.md" > "$work/1m.md"
for _ in 1 2 3 4 5; do cat "$work/1m.md"; done > "$work/5m.md"
cat "$work/5m.md" "$work/5m.md" > "$work/10m.md"

echo "== start-up: bare window against the sample, 500 KB and 5 MB scripts (3 runs each)"
for _ in 1 2 3; do
    x "$bin/bench_bare_window" | show first
    x "$bin/vellumora" --bench-startup | show first
done
for script in 500k 5m; do
    echo "-- $script"
    x "$bin/vellumora" --bench-startup "$work/$script.md" | show "first|laid out|later"
done
echo "== memory once laid out: 1 MB and 10 MB"
for script in 1m 10m; do
    echo "-- $script"
    x "$bin/vellumora" --bench-startup "$work/$script.md" | show "laid out|later"
done
echo "== motion: 15 s per speed, band and dimming on, the window covering a 1600x1000 screen;"
echo "   the software renderer (the default without a GPU) from 10 to 500 px/s, then rhi"
for speed in 10 30 50 120 200 500; do
    echo "-- software, $speed px/s"
    QT_QUICK_BACKEND=software x "$bin/vellumora" --bench-scroll 15 --bench-speed $speed --bench-full-screen | show "^window|^movement"
done
for speed in 30 50 200; do
    echo "-- rhi, $speed px/s"
    QT_QUICK_BACKEND=rhi x "$bin/vellumora" --bench-scroll 15 --bench-speed $speed --bench-full-screen | show "^window|^movement"
done
echo "== motion full screen at 1920x1080, software renderer"
for speed in 30 50 200; do
    echo "-- software, $speed px/s"
    QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1920x1080x24" "$bin/vellumora" --bench-scroll 15 --bench-speed $speed \
        --bench-full-screen 2>/dev/null | show "^window|^movement" || true
done
echo "== key probe on the 5 MB script: + six times (font size), then Down twenty times"
x "$bin/vellumora" --bench-scroll 1 --bench-keys 6 --bench-key + "$work/5m.md" | show keys
x "$bin/vellumora" --bench-scroll 1 --bench-keys 20 "$work/5m.md" | show keys
echo "== --render-markdown on 1 MB, whole process (3 runs)"
for _ in 1 2 3; do
    /usr/bin/time -f "%e s, %M KB resident" "$bin/vellumora" --render-markdown "$work/1m.md" > /dev/null
done
echo "== cloud: a 5,000-entry folder listed and shown, a 1 MB script up and down, against fakes on loopback"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bin/bench_cloud" 5 2>/dev/null | show "entries|bare|resident"
echo "== the talent display: 15 s at 50 px/s, software renderer, the operator full screen on a 1280x800 screen,"
echo "   without and then with the talent display full screen on a second, 1024x768 screen (CPU for both windows)"
for talent in "" --bench-talent; do
    echo "-- ${talent:-operator window alone}"
    QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x800x24 -screen 1 1024x768x24" "$bin/vellumora" --bench-scroll 15 \
        --bench-full-screen $talent 2>/dev/null | show "^window|^talent" || true
done
