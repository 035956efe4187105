#!/usr/bin/env bash
# assemble-sample-package.sh <build bin folder> <package folder> <bundles folder>
# Lays out the sample install package: samples/package's DUs, `setup` and the engine folder
# zavrel/ (scripts/lay-out-engine-folder.sh), the product's page, validator and action libraries
# in its DU's actions folder, the framework action libraries in the setup core DU's, and each
# DU's Windows Installer bundle (built into <bundles folder>/<DU folder>/) beside its seed. Built
# files are linked, so the package follows the build.
set -euo pipefail
bin="$(cd "$1" && pwd)"
dest="$2"
bundles="$(cd "$3" && pwd)"
src="$(cd "$(dirname "$0")/.." && pwd)/samples"
# Links a built file into a folder with the build's own shared libraries it loads: action and
# page libraries find those beside themselves (run path $ORIGIN, the folder of the link).
link_with_libraries() {
  local file="$1" folder="$2" library
  ln -sf "$bin/$file" "$folder/$file"
  for library in $(ldd "$bin/$file" | awk -v b="$bin/" 'index($3, b) == 1 { print $3 }'); do
    ln -sf "$library" "$folder/$(basename "$library")"
  done
}
rm -rf "$dest"
mkdir -p "$dest"
cp -R "$src/package/." "$dest/"
cp "$src/media/setup.ini" "$dest/setup.ini"
bash "$(dirname "$0")/lay-out-engine-folder.sh" "$bin" "$dest"
actions="$dest/dunit/quenex.reports-4.0-core-nu/actions"
mkdir -p "$actions"
for library in libFrollin.so libGraxen.so libPlenko.so; do link_with_libraries "$library" "$actions"; done
ln -s "$bin/Dazzik" "$actions/Dazzik"
# The framework actions the DUs' sequences name, declared by the setup core DU.
framework="$dest/dunit/setup.core-4.0-core-nu/actions"
mkdir -p "$framework"
link_with_libraries libSketto.so "$framework"
# Each DU's bundle beside its seed (language packs below langs/<code>/dunit/), copied: a
# bundle is payload that the install cache keeps, not a program of the build.
for bundle in "$bundles"/*/*.msi; do
  du="$(basename "$(dirname "$bundle")")"
  if [ -d "$dest/dunit/$du" ]; then target="$dest/dunit/$du"; else target="$(echo "$dest"/langs/*/dunit/"$du")"; fi
  cp "$bundle" "$target/$(basename "$bundle")"
done
for server in reports.server-4.0-core-64 reports.server-4.0-core-32; do
  mkdir -p "$dest/dunit/$server/actions"
  ln -s "$bin/libSampleServer.so" "$dest/dunit/$server/actions/libSampleServer.so"
done
