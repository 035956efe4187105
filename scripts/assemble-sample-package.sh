#!/usr/bin/env bash
# assemble-sample-package.sh <build bin folder> <package folder>
# Lays out the sample install package: samples/package's DUs, `setup` at the top, the engine
# folder zavrel/ (the built engine, native executor, agent, plat64 agent and port-test library
# linked from the build, with UI texts and zavrel.version; `setup` finds the platform library
# there, as it does in an install root's InstallData/zavrel/) and the product's page and
# validator libraries in its DU's actions folder. Built files are linked, so the package
# follows the build; `setup` is copied, as it finds its package from its own path.
set -euo pipefail
bin="$(cd "$1" && pwd)"
dest="$2"
src="$(cd "$(dirname "$0")/.." && pwd)/samples"
rm -rf "$dest"
mkdir -p "$dest"
cp -R "$src/package/." "$dest/"
cp "$src/media/setup.ini" "$dest/setup.ini"
cp "$bin/setup" "$dest/setup"
# The bootstrapper under its Windows name, which the installed engine's update copies into the root.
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
actions="$dest/dunit/quenex.reports-4.0-core-nu/actions"
mkdir -p "$actions"
ln -s "$bin/libFrollin.so" "$actions/libFrollin.so"
ln -s "$bin/libGraxen.so" "$actions/libGraxen.so"
ln -s "$bin/Dazzik" "$actions/Dazzik"
for server in reports.server-4.0-core-64 reports.server-4.0-core-32; do
  mkdir -p "$dest/dunit/$server/actions"
  ln -s "$bin/libSampleServer.so" "$dest/dunit/$server/actions/libSampleServer.so"
done
