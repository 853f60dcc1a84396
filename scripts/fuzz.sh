#!/usr/bin/env bash
# Fuzzes the Markdown renderer and the sanitiser with libFuzzer for MINUTES (default 30),
# on one core at low priority. Not part of ./test.sh or CI.
#   scripts/fuzz.sh [MINUTES]
# Builds into build-fuzz/ with clang (installed when missing), seeds the corpus with every
# string of the Markdown tests and the sample scripts, keeps the grown corpus in
# build-fuzz/corpus/ for the next run and writes any crashing input to build-fuzz/artifacts/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
minutes="${1:-30}"
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [MINUTES]" >&2
  exit 2
fi
build_dir="$here/build-fuzz"

packages=(clang libclang-rt-dev cmake ninja-build pkg-config ccache python3 qt6-base-dev
          libcmark-gfm-dev libcmark-gfm-extensions-dev)
bash "$here/scripts/install_packages.sh" fuzz "${packages[@]}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLUMORA_FUZZ=ON >/dev/null
nice -n 10 cmake --build "$build_dir" --target fuzz_markdown -- -j1

# One seed per string literal of the Markdown tests (their inputs and the markup expected
# of them), and the sample scripts as they are.
seeds="$build_dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build_dir/corpus" "$build_dir/artifacts"
python3 - "$here/tests/markdown/test_markdown.cpp" "$seeds" <<'PY'
import hashlib, pathlib, re, sys
source, out = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"), pathlib.Path(sys.argv[2])
escapes = {"n": b"\n", "t": b"\t", "r": b"\r"}
def unescape(literal):
    data = bytearray()
    for plain, escape in re.findall(r'([^\\]+)|\\(x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|.)', literal):
        if plain:
            data += plain.encode("utf-8")
        elif escape[0] == "x" and len(escape) == 3:
            data.append(int(escape[1:], 16))
        elif escape[0] == "u" and len(escape) == 5:
            data += chr(int(escape[1:], 16)).encode("utf-8")
        else:
            data += escapes.get(escape, escape.encode("utf-8"))
    return bytes(data)
for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', source):
    data = unescape(literal)
    if data:
        (out / hashlib.sha1(data).hexdigest()).write_bytes(data)
PY
cp "$here"/ui/static/sample*.md "$seeds/"
echo "fuzz: $(ls "$seeds" | wc -l) seeds; running for $minutes minutes"

cd "$build_dir"
status=0
nice -n 10 ./bin/fuzz_markdown corpus seeds -dict="$here/fuzz/markdown.dict" \
  -jobs=1 -workers=1 -max_total_time=$((minutes * 60)) -timeout=10 -print_final_stats=1 \
  -artifact_prefix=artifacts/ || status=$?
tail -n 20 fuzz-0.log
exit "$status"
