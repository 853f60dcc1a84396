#!/usr/bin/env bash
# Sets up, builds and starts Vellumora. Arguments go to the program (see README.md).
# Without a display it runs under a virtual one and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# ccache may then reuse what another checkout of the project compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVELLUMORA_WERROR=OFF >/dev/null
cmake --build build --target vellumora vellumora-backend

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/vellumora "$@"
fi

shot="${VELLUMORA_SCREENSHOT:-$PWD/build/vellumora-screenshot.png}"
# No GPU behind a virtual display: Qt Quick's software renderer is the cheaper one there.
QT_QUICK_BACKEND=software xvfb-run -a -s "-screen 0 1280x900x24" \
  build/bin/vellumora --screenshot "$shot" "$@"
echo "No display found: Vellumora ran under a virtual display; its screenshot is at $shot"
