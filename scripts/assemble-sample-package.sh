#!/usr/bin/env bash
# assemble-sample-package.sh <build bin folder> <package folder>
# Lays out the sample install package: samples/package's DUs, `setup` and the engine folder
# zavrel/ (scripts/lay-out-engine-folder.sh) and the product's page and validator libraries in
# its DU's actions folder. Built files are linked, so the package follows the build.
set -euo pipefail
bin="$(cd "$1" && pwd)"
dest="$2"
src="$(cd "$(dirname "$0")/.." && pwd)/samples"
rm -rf "$dest"
mkdir -p "$dest"
cp -R "$src/package/." "$dest/"
cp "$src/media/setup.ini" "$dest/setup.ini"
bash "$(dirname "$0")/lay-out-engine-folder.sh" "$bin" "$dest"
actions="$dest/dunit/quenex.reports-4.0-core-nu/actions"
mkdir -p "$actions"
ln -s "$bin/libFrollin.so" "$actions/libFrollin.so"
ln -s "$bin/libHeadlessPages.so" "$actions/libHeadlessPages.so"
ln -s "$bin/libGraxen.so" "$actions/libGraxen.so"
ln -s "$bin/Dazzik" "$actions/Dazzik"
for server in reports.server-4.0-core-64 reports.server-4.0-core-32; do
  mkdir -p "$dest/dunit/$server/actions"
  ln -s "$bin/libSampleServer.so" "$dest/dunit/$server/actions/libSampleServer.so"
done
