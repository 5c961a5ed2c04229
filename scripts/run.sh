#!/usr/bin/env bash
# Installs what is missing, builds the editor and opens it on the bundled
# sample show.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

exec "$build/tavrin-edit" "$build/sample.show" "$@"
