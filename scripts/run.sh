#!/usr/bin/env bash
# run.sh — installs the dependencies, builds the release configuration and runs the engine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVREL_BUILD_TESTS=OFF -DZAVREL_BUILD_BENCH=OFF
cmake --build build/release
export ZAVREL_SYSTEM_ROOT="${ZAVREL_SYSTEM_ROOT:-$PWD/build/release/system}"
# The sample package is laid out on the emulated machine's C: drive and loaded from there.
package_host="$ZAVREL_SYSTEM_ROOT/drives/c/Packages/Sample"
rm -rf "$package_host"
mkdir -p "$package_host"
cp -R samples/package/. "$package_host/"
./build/release/bin/Zavrel -package 'C:\Packages\Sample\' "$@"
