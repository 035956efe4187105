#!/usr/bin/env bash
# run.sh — installs the dependencies, builds the release configuration and runs the engine
# through `setup` on the sample install package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVREL_BUILD_TESTS=OFF -DZAVREL_BUILD_BENCH=OFF
cmake --build build/release
# A machine of the user's own (ZAVREL_SYSTEM_ROOT set) is never wiped; the default one is made
# afresh for the main command.
fresh_machine=false
if [ -z "${ZAVREL_SYSTEM_ROOT:-}" ]; then fresh_machine=true; fi
export ZAVREL_SYSTEM_ROOT="${ZAVREL_SYSTEM_ROOT:-$PWD/build/release/system}"
# Without a display, the pages of the sample product answer as samples/pages.script says (the
# scripted user). On a desktop they wait for the person at the display; a script named in
# ZAVREL_UI_SCRIPT drives them there too.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export ZAVREL_UI_SCRIPT="${ZAVREL_UI_SCRIPT:-$PWD/samples/pages.script}"
fi
# The sample install package (as the build lays it out) goes on the emulated machine's C: drive
# and is started there through its `setup`, which passes the engine's exit code on.
package_host="$ZAVREL_SYSTEM_ROOT/drives/c/Packages/Sample"
# The sample's prerequisites read two facts of the machine that the engine does not work out
# itself ("$os.is64bit", "$os.freespace.installdir"); the emulated machine states them here.
machine_facts=('$os.is64bit=true' '$os.freespace.installdir=enough')
halcor="$PWD/build/release/bin/Halcor"
if [ "$#" -eq 0 ] && [ "$fresh_machine" = true ]; then rm -rf "$ZAVREL_SYSTEM_ROOT"; fi
# The media is laid out afresh for every command; what is installed stays on the machine, so a
# second command finds it (a repeated install, -repair or -u with the product id).
rm -rf "$package_host"
mkdir -p "$(dirname "$package_host")"
cp -R build/release/packages/Sample "$package_host"
# setup starts from the media's folder, as it does when a person opens it on the machine: the
# engine's current folder is then one of the machine's, which it can return to.
cd "$package_host"
if [ "$#" -eq 0 ]; then
  # The main command: a silent install on a fresh emulated machine, then the installed
  # product as the manifest dump tool prints it.
  ./setup -q "${machine_facts[@]}"
  echo "Installed products:"
  "$halcor" 'C:\Program Files\Quenex Vormil\Reports\InstallData\'
else
  ./setup "${machine_facts[@]}" "$@"
fi
