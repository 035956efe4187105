#!/usr/bin/env bash
# lay-out-engine-folder.sh <build bin folder> <package folder>
# Puts what every install package carries besides its DUs into the package folder: `setup` at
# the top (copied, as it finds its package from its own path; `setup.exe`, the name the installed
# engine's update copies into the install root, links to it) and the engine folder zavrel/ (the
# built engine, native executor, agent, plat64 agent and port-test library linked from the
# build, the build's own libraries they load beside them, UI texts and zavrel.version; `setup`
# finds the platform library there, as it does in an install root's InstallData/zavrel/).
# Built files are linked, so the package follows the build.
set -euo pipefail
bin="$(cd "$1" && pwd)"
dest="$2"
src="$(cd "$(dirname "$0")/.." && pwd)/samples"
mkdir -p "$dest"
rm -rf "$dest/setup" "$dest/setup.exe" "$dest/zavrel"
cp "$bin/setup" "$dest/setup"
ln -s setup "$dest/setup.exe"
engine="$dest/zavrel"
mkdir -p "$engine/plat64" "$engine/uitext"
for file in Zavrel Wendra libKelvash.so libcobrix.so; do ln -s "$bin/$file" "$engine/$file"; done
ln -s "$bin/Wendra" "$engine/plat64/Wendra"
# The build's own shared libraries these programs load, beside them: the engine's update copies
# the folder into an install root, where the installed engine must find them next to itself.
for library in $(ldd "$bin/Zavrel" "$bin/Wendra" "$bin/libKelvash.so" "$bin/libcobrix.so" |
                 awk -v b="$bin/" 'index($3, b) == 1 { print $3 }' | sort -u); do
  ln -sf "$library" "$engine/$(basename "$library")"
  ln -sf "$library" "$engine/plat64/$(basename "$library")"
done
# The renderer of the pages, which the platform library loads from its own folder in a run that
# draws (it is no link-time dependency, so ldd does not list it).
ln -sf "$bin/libzavrel_platform_wx.so" "$engine/libzavrel_platform_wx.so"
cp "$src/engine/zavrel.version" "$engine/zavrel.version"
cp "$src/engine/uitext/"*.xml "$engine/uitext/"
