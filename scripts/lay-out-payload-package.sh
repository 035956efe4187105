#!/usr/bin/env bash
# lay-out-payload-package.sh <build bin folder> <generated folder> <package folder>
# Makes an install package of a payload package that scripts/make-payload-package.py generated:
# its DUs and setup.ini (hard links where the package folder is on the same file system, so a
# large payload is not copied), `setup` and the engine folder (scripts/lay-out-engine-folder.sh),
# and the framework actions "Sketto.dll" in the setup core DU's actions folder, with the build's
# own libraries it loads beside it (an install caches the DU, and the cached library must find
# them next to itself).
set -euo pipefail
bin="$(cd "$1" && pwd)"
generated="$2"
dest="$3"
if [ ! -f "$generated/manifest.txt" ]; then
  echo "lay-out-payload-package: no generated package in $generated" >&2
  exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
cp -al "$generated/package/." "$dest/" 2>/dev/null || cp -a "$generated/package/." "$dest/"
bash "$(dirname "$0")/lay-out-engine-folder.sh" "$bin" "$dest"
actions="$dest/dunit/setup.core-4.0-core-nu/actions"
mkdir -p "$actions"
ln -s "$bin/libSketto.so" "$actions/libSketto.so"
for library in $(ldd "$bin/libSketto.so" | awk -v b="$bin/" 'index($3, b) == 1 { print $3 }' | sort -u); do
  ln -sf "$library" "$actions/$(basename "$library")"
done
