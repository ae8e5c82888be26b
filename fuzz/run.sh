#!/bin/bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs them one
# after another, each for SECONDS or until it has made RUNS executions,
# whichever comes first, from the seeds in fuzz/seeds/ (plus a card-image
# head and a small ISO made here). Findings are written to
# build-fuzz/findings/; the run stops at the first one.
#   fuzz/run.sh SECONDS RUNS [TARGET...]    (no TARGET: every *_fuzz.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?seconds per target}
runs=${2:?executions per target}
shift 2
out=build-fuzz
if [ ! -f "$out/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined \
    -DCMAKE_CXX_STANDARD_LIBRARIES=-fsanitize=address,undefined >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
ninja -C "$out" -j2 "${targets[@]/%/_fuzz}" mkconsole >/dev/null
mkdir -p "$out/findings"
for t in "${targets[@]}"; do
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$t" ] && cp -n fuzz/seeds/"$t"/* "$corpus"/
  case "$t" in
    card_image)
      if [ ! -f "$corpus/formatted" ]; then
        "$out/mkconsole" "$out/seed-console" >/dev/null
        head -c 49152 "$out/seed-console/mc1.ps2" > "$corpus/formatted"
      fi ;;
    disc_image)
      if [ ! -f "$corpus/small.iso" ] && command -v genisoimage >/dev/null; then
        mkdir -p "$out/seed-disc/DATA"
        printf 'BOOT2 = cdrom0:\\GAME.ELF;1\r\n' > "$out/seed-disc/SYSTEM.CNF"
        echo x > "$out/seed-disc/DATA/A.TXT"
        genisoimage -quiet -o "$corpus/small.iso" "$out/seed-disc"
      fi ;;
  esac
  echo "== $t"
  "$out/fuzz/${t}_fuzz" "$corpus" -max_total_time="$seconds" -runs="$runs" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$t-" 2>&1 |
    grep -E "^Done|stat::number_of_executed_units|ERROR|SUMMARY" || true
  if ls "$out/findings/$t-"* >/dev/null 2>&1; then
    echo "finding(s) in $out/findings/" >&2
    exit 1
  fi
done
