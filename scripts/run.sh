#!/usr/bin/env bash
# run.sh — installs the dependencies, builds the release configuration and runs the engine
# through `setup` on the sample install package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVREL_BUILD_TESTS=OFF -DZAVREL_BUILD_BENCH=OFF
cmake --build build/release
export ZAVREL_SYSTEM_ROOT="${ZAVREL_SYSTEM_ROOT:-$PWD/build/release/system}"
# The pages of the sample product answer as samples/pages.script says (the scripted user).
export ZAVREL_UI_SCRIPT="${ZAVREL_UI_SCRIPT:-$PWD/samples/pages.script}"
# The sample install package (as the build lays it out) goes on the emulated machine's C: drive
# and is started there through its `setup`, which passes the engine's exit code on.
package_host="$ZAVREL_SYSTEM_ROOT/drives/c/Packages/Sample"
rm -rf "$package_host"
mkdir -p "$(dirname "$package_host")"
cp -R build/release/packages/Sample "$package_host"
"$package_host/setup" "$@"
