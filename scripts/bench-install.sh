#!/usr/bin/env bash
# bench-install.sh A|B [DUs] — the engine's silent install of a payload package beside `cp -a`
# and stock `dpkg -i` of the same payload, each on a cold page cache with `sync` inside the clock.
#
#   A: 1,000 DU folders x 10 files x 4 KB      B: 100 DU folders x 10 files x 1 MB
#   DUs: another number of DU folders (quick runs, scale studies)
#
# Settings (environment): ROUNDS (default 1; medians when more), ZAVREL_BENCH_BUILD (the build
# folder, default build/release, configured and built as scripts/run.sh does unless
# ZAVREL_BENCH_NO_BUILD=1), ZAVREL_BENCH_JOBS (build and generation jobs, default 3),
# ZAVREL_BENCH_WORK (where packages and runs live, default build/bench-install).
#
# The generated payload package (scripts/make-payload-package.py) and its .deb are kept in a
# folder named by their parameters, so a second run reuses them. The last line printed is
#   payload A (N DUs): engine/cp+sync = X.XX, engine/dpkg = Y.YY
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "bench-install: $*" >&2; exit 1; }

payload="${1:-}"
case "$payload" in
  A) dus=1000; file_size=4096 ;;
  B) dus=100; file_size=1048576 ;;
  *) fail "usage: bash scripts/bench-install.sh A|B [DUs]" ;;
esac
files_per_du=10
if [ -n "${2:-}" ]; then
  [[ "$2" =~ ^[1-9][0-9]*$ ]] || fail "DUs must be a positive number: $2"
  dus="$2"
fi
rounds="${ROUNDS:-1}"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a positive number: $rounds"
jobs="${ZAVREL_BENCH_JOBS:-3}"
build="${ZAVREL_BENCH_BUILD:-build/release}"
work="${ZAVREL_BENCH_WORK:-build/bench-install}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

# Payload B is about 1 GB; the generated package, the .deb and the three installs need about six
# times the payload. Where the disk is short it shrinks to 200 MB (20 DU folders of 1 MB files).
payload_bytes=$((dus * files_per_du * file_size))
free_bytes=$(($(df --output=avail -k "$work" | tail -1) * 1024))
if [ "$payload" = B ] && [ -z "${2:-}" ] && [ "$free_bytes" -lt $((payload_bytes * 7)) ]; then
  dus=20
  payload_bytes=$((dus * files_per_du * file_size))
  echo "Disk short ($((free_bytes / 1048576)) MB free): payload B reduced to 200 MB ($dus DU folders of 10 files of 1 MB)."
fi
[ "$free_bytes" -ge $((payload_bytes * 6)) ] || fail "not enough disk space below $work for this payload"

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "Machine: $(nproc) cores, load average $(load) at the start."

# --- The Release engine --------------------------------------------------------------------------
if [ "${ZAVREL_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash scripts/install-deps.sh
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVREL_BUILD_TESTS=OFF -DZAVREL_BUILD_BENCH=OFF
  fi
  cmake --build "$build" --target setup Zavrel Sketto -j "$jobs"
fi
[ -d "$build/bin" ] || fail "no build in $build (leave ZAVREL_BENCH_NO_BUILD unset to build it)"
bin="$(cd "$build/bin" && pwd)"
for program in setup Zavrel Wendra libKelvash.so libSketto.so; do
  [ -e "$bin/$program" ] || fail "the build has no $program: $bin"
done

# --- The payload package and its .deb (kept by parameters) ---------------------------------------
key="dus${dus}-files${files_per_du}-size${file_size}-seed1"
home="$work/$key"
generated="$home/generated"
python3 scripts/make-payload-package.py --out "$generated" --dus "$dus" --files-per-du "$files_per_du" \
  --file-size "$file_size" --seed 1 --jobs "$jobs"
deb="$home/payload.deb"
if [ ! -f "$deb" ] || [ "$deb" -ot "$generated/manifest.txt" ]; then
  stage="$home/deb-stage"
  rm -rf "$stage" "$deb"
  mkdir -p "$stage/DEBIAN" "$stage/opt/quenex-payload"
  cp -al "$generated/payload/." "$stage/opt/quenex-payload/"
  cat > "$stage/DEBIAN/control" <<EOF
Package: quenex-payload
Version: 4.0.1
Architecture: all
Maintainer: Quenex Vormil <setup@quenex.invalid>
Description: Install benchmark payload
 $dus DU folders of $files_per_du files of $file_size bytes.
EOF
  # Deflate, as the packages' cabinets: both sides inflate the same kind of stream.
  dpkg-deb --root-owner-group -Zgzip --build "$stage" "$deb.part" > /dev/null
  mv "$deb.part" "$deb"
  rm -rf "$stage"
fi

# --- Measuring -----------------------------------------------------------------------------------
runs="$home/runs"
rm -rf "$runs"
mkdir -p "$runs"
can_drop=true
if ! { sync && echo 3 > /proc/sys/vm/drop_caches; } 2> /dev/null; then
  can_drop=false
  echo "Cannot drop the page cache (needs root): every run starts on a warm cache."
fi
cold() {
  sync
  if [ "$can_drop" = true ]; then echo 3 > /proc/sys/vm/drop_caches; fi
}
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
# Runs a command on a cold page cache, with `sync` inside the clock; the nanoseconds it took go
# to $elapsed, its exit status is returned.
timed() {
  cold
  local start status=0
  start=$(now)
  "$@" || status=$?
  sync
  elapsed=$(($(now) - start))
  return "$status"
}

# The package's `setup -q` on the emulated machine $1, started from the media's folder as a
# person starts it there (the engine's current folder is then one of the machine's, which it can
# return to at its end).
engine_setup() ( cd "$1/drives/c/Packages/Payload" && ZAVREL_SYSTEM_ROOT="$1" ./setup -q )

# The files below $1 equal the payload's, and nothing else is there.
same_payload() { diff -rq "$generated/payload" "$1" > /dev/null; }

cp_times=(); dpkg_times=(); engine_times=()
for round in $(seq 1 "$rounds"); do
  # (a) cp -a of the payload folders, then sync.
  target="$runs/cp"
  rm -rf "$target"
  mkdir -p "$target"
  timed cp -a "$generated/payload/." "$target/" || fail "cp -a failed"
  cp_times+=("$elapsed")
  same_payload "$target" || fail "cp -a did not copy the payload"
  rm -rf "$target"

  # (b) stock dpkg -i of the .deb into a private root with its own admin folder, then sync.
  private="$runs/dpkg-root"
  rm -rf "$private"
  mkdir -p "$private/var/lib/dpkg/updates" "$private/var/lib/dpkg/info"
  touch "$private/var/lib/dpkg/status" "$private/var/lib/dpkg/available"
  timed dpkg --root="$private" --no-force-unsafe-io -i "$deb" > "$runs/dpkg.out" 2>&1 ||
    fail "dpkg -i failed: $(tail -5 "$runs/dpkg.out")"
  dpkg_times+=("$elapsed")
  same_payload "$private/opt/quenex-payload" || fail "dpkg -i did not install the payload"
  rm -rf "$private"

  # (c) the engine: the package's `setup -q` on a fresh emulated machine, then sync.
  machine="$runs/machine"
  rm -rf "$machine"
  mkdir -p "$machine/drives/c/Packages"
  bash scripts/lay-out-payload-package.sh "$bin" "$generated" "$machine/drives/c/Packages/Payload"
  code=0
  timed engine_setup "$machine" > "$runs/engine.out" 2>&1 || code=$?
  engine_times+=("$elapsed")
  root="$machine/drives/c/Program Files/Quenex Vormil/Payload"
  # The run's log lines, oldest file first (the log moves into the install root during the run).
  find "$machine/drives" -name zavrel.log -printf '%T@ %p\n' | sort -n | cut -d' ' -f2- |
    while read -r log; do cat "$log"; done > "$runs/engine-$round.log"
  [ "$code" -eq 0 ] || fail "the engine's install ended with exit code $code (log: $runs/engine-$round.log): $(tail -5 "$runs/engine.out")"
  # A clean install logs no error: one that did is no result to time.
  if grep -q '^[0-9:.]* Error: ' "$runs/engine-$round.log"; then
    fail "the engine logged errors (log: $runs/engine-$round.log): $(grep -m 5 '^[0-9:.]* Error: ' "$runs/engine-$round.log")"
  fi
  same_payload "$root/payload" || fail "the engine did not install every payload file with the package's bytes (log: $runs/engine-$round.log)"
  rm -rf "$machine"

  echo "Round $round: cp -a+sync $(seconds "${cp_times[-1]}") s, dpkg -i $(seconds "${dpkg_times[-1]}") s," \
       "engine $(seconds "${engine_times[-1]}") s"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
cp_ns=$(median "${cp_times[@]}")
dpkg_ns=$(median "${dpkg_times[@]}")
engine_ns=$(median "${engine_times[@]}")

# Where the engine's time went, from its log's time stamps (the last round): the log opens after
# `setup` has started the engine, and the run ends with "Exit code: "; `sync` follows.
python3 - "$runs/engine-$rounds.log" "$(seconds "${engine_times[-1]}")" <<'EOF'
import re
import sys

log_path, total = sys.argv[1], float(sys.argv[2])
markers = [
    ("start-up, product sequences 1 and 2, engine update", None),
    ("DU caching", "** CACHING DUs..."),
    ("transaction registration", "Checking current processed install state for DU cycles..."),
    ("DU sequences (the transaction's actions)", "** EXECUTE UNINSTALLING DUs..."),
    ("commit, properties, pruning, sequence 3", "** CACHING PROPERTIES..."),
    ("end", "Exit code: "),
]
stamp = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{3}) ")
times, first, last, previous, day = {}, None, None, None, 0.0
actions = 0
with open(log_path, encoding="utf-8", errors="replace") as log:
    for line in log:
        m = stamp.match(line)
        if not m:
            continue
        t = int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3]) + int(m[4]) / 1000 + day
        if previous is not None and t < previous - 3600:  # past midnight
            day += 86400
            t += 86400
        previous = t
        if first is None:
            first = t
        last = t
        if "Running action: " in line:
            actions += 1
        for name, text in markers[1:]:
            if text and name not in times and text in line[13:]:
                times[name] = t
if first is None:
    sys.exit(0)
times[markers[0][0]] = first
points = [(name, times[name]) for name, _ in markers if name in times]
print("Engine phases (log time stamps, last round):")
for (name, t), (_, t_next) in zip(points, points[1:]):
    print("  %-52s %8.3f s" % (name, t_next - t))
span = points[-1][1] - points[0][1]
print("  %-52s %8.3f s" % ("outside the log (setup, engine start, exit, sync)", max(0.0, total - span)))
if actions:
    print("  %d actions run, %.1f ms per action over the DU sequences" % (
        actions, 1000 * (times.get("commit, properties, pruning, sequence 3", last) -
                         times.get("DU sequences (the transaction's actions)", first)) / actions))
EOF

echo "Machine load average $(load) at the end$([ "$can_drop" = true ] && echo "; page cache dropped before each run" || echo "; warm page cache")."
echo "cp -a + sync:  $(seconds "$cp_ns") s"
echo "dpkg -i:       $(seconds "$dpkg_ns") s"
echo "engine setup:  $(seconds "$engine_ns") s"
awk -v p="$payload" -v n="$dus" -v e="$engine_ns" -v c="$cp_ns" -v d="$dpkg_ns" \
  'BEGIN { printf "payload %s (%d DUs): engine/cp+sync = %.2f, engine/dpkg = %.2f\n", p, n, e / c, e / d }'
