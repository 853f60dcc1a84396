#!/usr/bin/env bash
# Scripts built to hurt a renderer, each opened once by the whole program (as from the
# command line) and then measured at the next start, in a real window: time to the first
# text on screen, time until every block is laid out, the longest stall of the GUI thread
# from the first text on, and peak memory. A row that takes longer than 60 s says so.
# Then the key probe: one font-size press on an ordinary 5 MB script.
# Usage: bench/hostile.sh [build directory, default: build]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

repeat() { # text count
    python3 -c 'import sys; sys.stdout.write(sys.argv[1] * int(sys.argv[2]))' "$1" "$2"
}
mkfifo "$work/fifo"
echo '<img src="/dev/zero">' > "$work/img-dev-zero.md"
echo '<img src="file:///dev/urandom">' > "$work/img-dev-urandom.md"
echo "<img src=\"$work/fifo\">" > "$work/img-fifo.md"
echo '<img src="/proc/self/environ"> <img src="/etc/passwd">' > "$work/img-local-files.md"
{ repeat '> ' 50000; echo quoted; } > "$work/quotes-50000.md"
{ repeat '- ' 50000; echo item; } > "$work/inline-lists-50000.md"
{ repeat '- ' 20000; echo item; } > "$work/inline-lists-20000.md"
python3 -c 'import sys; sys.stdout.write("".join("  " * i + "- level\n" for i in range(3000)))' > "$work/list-levels-3000.md"
repeat '*a ' 100000 > "$work/emphasis-openers-100000.md"
repeat 'word ' 2097152 > "$work/one-line-10mb.md"
repeat $'a line of the script that goes on\\\n' 286000 > "$work/hard-breaks-10mb.md"
for size in 20000 100000 1000000; do
    python3 -c 'import sys; n = int(sys.argv[1]); line = "A line of plain text without a blank line after it.\n"; sys.stdout.write((line * (n // len(line) + 1))[:n])' \
        "$size" > "$work/one-paragraph-$size.md"
done

echo "== each script at start, in an 800x600 window under the software renderer"
for script in img-dev-zero img-dev-urandom img-fifo img-local-files quotes-50000 inline-lists-50000 inline-lists-20000 \
    list-levels-3000 emphasis-openers-100000 one-line-10mb hard-breaks-10mb one-paragraph-20000 one-paragraph-100000 \
    one-paragraph-1000000; do
    echo "-- $script ($(stat -c %s "$work/$script.md") bytes)"
    data="$work/data-$script"
    mkdir -p "$data"
    VELLUMORA_DATA_DIR="$data" QT_QPA_PLATFORM=offscreen timeout 60 "$bin/vellumora" "$work/$script.md" \
        --screenshot "$data/opened.png" >/dev/null 2>&1 || echo "   opening it took longer than 60 s"
    VELLUMORA_DATA_DIR="$data" QT_QUICK_BACKEND=software timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$bin/vellumora" --bench-startup 2>/dev/null | grep -E "first text|laid out|stall" || echo "   no result within 60 s"
done

section() {
    printf '## Section %d\n\nThis is paragraph one of section %d. Read it **slowly** and *clearly*, with a pause at the end of every sentence.\n\n- First point to make, with `a detail`\n- Second point\n\n> A quotation worth repeating.\n\n' "$1" "$1"
}
i=1
while [ "$(stat -c %s "$work/5m.md" 2>/dev/null || echo 0)" -lt 5242880 ]; do
    for _ in $(seq 100); do section $i; i=$((i + 1)); done >> "$work/5m.md"
done
echo "== an ordinary 5 MB script: one font-size press (+), then six"
for presses in 1 6; do
    xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/vellumora" --bench-scroll 1 --bench-keys $presses --bench-key + \
        "$work/5m.md" 2>/dev/null | grep keys || echo "   (no result: the probe failed)"
done
