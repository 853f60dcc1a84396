#!/usr/bin/env bash
# Fails on a C++ file not laid out as .clang-format says; `clang-format -i FILE` lays it out.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: every C++ file as .clang-format lays it out"
