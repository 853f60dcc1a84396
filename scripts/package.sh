#!/usr/bin/env bash
# Builds the Debian package in build-package/: vellumora_<version>_amd64.deb, installable with
# `apt install ./build-package/vellumora_*.deb`. Only the installed programs are built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${VELLUMORA_PACKAGE_DIR:-$here/build-package}"

bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMORA_MDI_DIR="$here/build/third_party/mdi"
ninja -C "$out" vellumora vellumora-backend application_icons
(cd "$out" && cpack -G DEB)
ls "$out"/vellumora_*.deb
