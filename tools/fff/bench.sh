#!/usr/bin/env bash
# Benchmarks of fff, run by hand (not by the tests): builds the release preset, then
#  1. peak resident memory of fff text, json and html on a generated 1 GB document
#     against a 1 MB one (the difference must stay within 16 MB),
#  2. throughput of fff text and fff html against the bare fill loop on the 1 GB
#     document (at least 0.5 and 0.25 of it),
#  3. a batch of 200 documents with -j 8 against -j 1 (at least 5 times faster),
#     the best of three runs each,
#  4. fff text with a 64 MiB buffer against the default buffer on the big document
#     (within 10 %: a fill costs the bytes it writes, not the buffer's size),
#  5. a document with 20,000 DI tags against the same without them: files opened
#     and closed (equal), peak memory (within 16 MB),
#  6. hostile documents of 10 MB, one family each (distinct destinations, links,
#     shading blocks, borders blocks): peak memory of fff text and json against
#     fff records on the same document (at most 4 times).
# The documents are examples/handbook.fff's text repeated. FFF_BENCH_DIR (default
# /tmp/fff-bench) holds them; FFF_BENCH_MB sets the large size (default 1024);
# FFF_BENCH_ONLY="4 6" runs only the sections named.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/release"
work="${FFF_BENCH_DIR:-/tmp/fff-bench}"
big_mb="${FFF_BENCH_MB:-1024}"
mkdir -p "$work"

[ -f "$build/build.ninja" ] || (cd "$root" && cmake --preset release >/dev/null)
cmake --build "$build" --target fff fff-fill-loop -j8 >/dev/null
fff="$build/tools/fff/fff"
loop="$build/tools/fff/fff-fill-loop"

# ---- documents -------------------------------------------------------------------------
# The handbook once, as it is (summary, header, footer, definition file, styles,
# destinations, objects), then its body again and again without the tags that
# define something: the reader keeps every definition and destination a document
# makes (fffGetURL and the styles need them), so a document that defined ever more
# would measure the reader's tables, not fff.
cp "$root/examples/handbook.def" "$root/examples/logo.svg" "$work/" 2>/dev/null || true
make_doc() {  # make_doc FILE MEGABYTES
  local file="$1" mb="$2" block="$work/block-nodefs.fff"
  if [ ! -f "$block" ]; then
    : >"$block"
    while [ "$(stat -c %s "$block")" -lt 1048576 ]; do
      grep -v '^<DI:\|^<TT:\|^<AU:\|^<SU:\|^<HE>\|^<FO>' "$root/examples/handbook.fff" |
        sed -E 's/<(JD|OD|PD|FD|ST|FE|PA|LE|RD|DI):[^>]*>//g' >>"$block"
    done
  fi
  if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -lt $((mb * 1048576)) ]; then
    { cat "$root/examples/handbook.fff"
      for _ in $(seq "$mb"); do cat "$block"; done; } >"$file"
  fi
}
[ -f "$work/block-nodefs.fff" ] || rm -f "$work/small.fff" "$work/big.fff"
make_doc "$work/small.fff" 1
make_doc "$work/big.fff" "$big_mb"

# measure CMD...: prints "seconds peak-KiB" of one run, output to /dev/null
measure() {
  local t="$work/time.txt"
  /usr/bin/time -o "$t" -f "%e %M" "$@" >/dev/null
  tail -n 1 "$t"
}

# section N: whether FFF_BENCH_ONLY (default: all) names section N
section() { [ -z "${FFF_BENCH_ONLY:-}" ] || [[ " $FFF_BENCH_ONLY " == *" $1 "* ]]; }
mbps() { awk -v mb="$big_mb" -v s="$1" 'BEGIN { printf "%.0f", mb / (s > 0 ? s : 0.001) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 0.001) }'; }

# The best of three runs each: the machine is shared, and a batch only shows its
# scaling when the cores are free.
best() {  # best CMD...: the shortest of three runs, in seconds
  local b="" s
  for _ in 1 2 3; do
    rm -rf "$work/out"
    read -r s _ < <(measure "$@")
    b=$(awk -v a="$b" -v s="$s" 'BEGIN { print (a == "" || s < a) ? s : a }')
  done
  echo "$b"
}
echo "documents: small $(stat -c %s "$work/small.fff") bytes, big $(stat -c %s "$work/big.fff") bytes"
if section 1; then
echo
echo "1. peak resident memory (KiB)"
printf '  %-6s %10s %10s %10s\n' command "1 MB" "${big_mb} MB" difference
for cmd in text json html; do
  read -r _ small_kb < <(measure "$fff" "$cmd" -q "$work/small.fff")
  read -r big_s big_kb < <(measure "$fff" "$cmd" -q "$work/big.fff")
  printf '  %-6s %10d %10d %10d   (%s s for the big one)\n' "$cmd" "$small_kb" "$big_kb" $((big_kb - small_kb)) "$big_s"
done

fi

if section 2; then
echo
echo "2. throughput on the big document"
read -r loop_s _ < <(measure "$loop" "$work/big.fff")
echo "  bare fill loop  $loop_s s  $(mbps "$loop_s") MB/s  ($("$loop" "$work/big.fff"))"
read -r dec_s _ < <(measure "$loop" --decode "$work/big.fff")
echo "  fill loop and decoding (RecordBatch), nothing else  $dec_s s  $(mbps "$dec_s") MB/s  = $(ratio "$loop_s" "$dec_s") of the fill loop"
# Each command right after a fill loop of its own: on a shared machine the load
# drifts over minutes, and a ratio of two runs far apart would measure the drift.
for cmd in text json html; do
  read -r near_s _ < <(measure "$loop" "$work/big.fff")
  read -r s _ < <(measure "$fff" "$cmd" -q "$work/big.fff")
  echo "  fff $cmd  $s s  $(mbps "$s") MB/s  = $(ratio "$near_s" "$s") of the fill loop run just before it ($near_s s)"
done

fi

if section 3; then
echo
echo "3. a batch of 200 documents"
mkdir -p "$work/batch"
# The documents' definition file and picture next to them, as for the others.
cp "$work/handbook.def" "$work/logo.svg" "$work/batch/" 2>/dev/null || true
for i in $(seq -w 1 200); do
  [ -f "$work/batch/doc$i.fff" ] || cp "$work/small.fff" "$work/batch/doc$i.fff"
done
j1=$(best "$fff" text -q -j 1 -o "$work/out" "$work"/batch/*.fff)
j8=$(best "$fff" text -q -j 8 -o "$work/out" "$work"/batch/*.fff)
echo "  -j 1  $j1 s"
echo "  -j 8  $j8 s  = $(ratio "$j1" "$j8") times faster (best of three each; load average now $(cut -d' ' -f1 /proc/loadavg))"
fi

if section 4; then
echo
echo "4. fff text on the big document, 64 MiB buffer against the default (64 KiB)"
def_s=$(best "$fff" text -q "$work/big.fff")
big_buf_s=$(best "$fff" text -q --buffer-size 67108864 "$work/big.fff")
echo "  default $def_s s, 64 MiB $big_buf_s s = $(ratio "$big_buf_s" "$def_s") of the default (best of three each)"
fi

if section 5; then
echo
echo "5. 20,000 DI tags against none"
mkdir -p "$work/di"
cp "$root/examples/handbook.def" "$work/di/"
if [ ! -f "$work/di/with.fff" ]; then
  awk 'BEGIN { for (i = 0; i < 20000; i++) printf "<DI:\"handbook.def\">Paragraph %d of the text.<PB>\n", i }' >"$work/di/with.fff"
  awk 'BEGIN { for (i = 0; i < 20000; i++) printf "Paragraph %d of the text.<PB>\n", i }' >"$work/di/without.fff"
fi
read -r with_s with_kb < <(measure "$fff" text -q "$work/di/with.fff")
read -r without_s without_kb < <(measure "$fff" text -q "$work/di/without.fff")
if command -v strace >/dev/null; then
  strace -f -e trace=openat,close -o "$work/di/trace.txt" "$fff" text -q "$work/di/with.fff" >/dev/null
  # the descriptors the definition file got, each closed again
  opened=$(grep -c 'openat(.*handbook.def.*= [0-9]' "$work/di/trace.txt" || true)
  fds=$(grep 'openat(.*handbook.def.*= [0-9]' "$work/di/trace.txt" | sed 's/.*= //' | sort -u | tr '\n' ' ')
  closed=0
  for fd in $fds; do closed=$((closed + $(grep -c "close($fd) " "$work/di/trace.txt" || true))); done
  echo "  handbook.def opened $opened times, on descriptors $fds; close calls on them: $closed"
fi
echo "  with $with_kb KiB ($with_s s), without $without_kb KiB ($without_s s): difference $((with_kb - without_kb)) KiB"
fi

if section 6; then
echo
echo "6. hostile documents of 10 MB: peak resident memory (KiB)"
mkdir -p "$work/hostile"
family() {  # family NAME AWK-PRINTF-OF-i
  local file="$work/hostile/$1.fff"
  [ -f "$file" ] || awk -v limit=10485760 "BEGIN { n = 0; for (i = 0; n < limit; i++) { s = $2; printf \"%s\", s; n += length(s) } }" >"$file"
}
family destinations 'sprintf("<JD:d%d>x\n", i)'
family links 'sprintf("<JL:,d%d>x</JL>\n", i)'
family shading 'sprintf("<BR:0,0,0,0,0,0,0,a,b,c,d,%d,%d,%d>x<PB>\n", i % 256, int(i / 256) % 256, int(i / 65536) % 256)'
family borders 'sprintf("<BR:0.01,0,0,0,%d,%d,%d>x<PB>\n", i % 256, int(i / 256) % 256, int(i / 65536) % 256)'
printf '  %-13s %10s %10s %10s %8s %8s\n' family records text json text/rec json/rec
for f in destinations links shading borders; do
  read -r _ rec_kb < <(measure "$fff" records -q "$work/hostile/$f.fff")
  read -r _ text_kb < <(measure "$fff" text -q "$work/hostile/$f.fff")
  read -r _ json_kb < <(measure "$fff" json -q "$work/hostile/$f.fff")
  printf '  %-13s %10d %10d %10d %8s %8s\n' "$f" "$rec_kb" "$text_kb" "$json_kb" "$(ratio "$text_kb" "$rec_kb")" "$(ratio "$json_kb" "$rec_kb")"
done
fi
