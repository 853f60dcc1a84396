#!/usr/bin/env bash
# Sets up, builds and runs every test: once normally, once with AddressSanitizer and
# UndefinedBehaviorSanitizer over the C++ libraries.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
bash scripts/qmllint.sh build
(cd build && ctest --output-on-failure "$@")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMORA_SANITIZE=ON >/dev/null
cmake --build build-sanitize
(cd build-sanitize && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure "$@")
