#!/usr/bin/env bash
# Sets up, builds and runs every test: once normally, once with AddressSanitizer and
# UndefinedBehaviorSanitizer over everything, the views and the program included.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
# ccache may then reuse what another checkout of the project compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

bash scripts/setup.sh
python3 scripts/check_layers.py
bash scripts/check_format.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVELLUMORA_WERROR=ON >/dev/null
cmake --build build
bash scripts/qmllint.sh build
(cd build && ctest --output-on-failure "$@")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMORA_SANITIZE=ON -DBUILD_TESTING=ON -DVELLUMORA_WERROR=ON >/dev/null
cmake --build build-sanitize
(cd build-sanitize && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure "$@")
