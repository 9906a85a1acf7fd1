#!/usr/bin/env bash
# The Debian packages of a build tree, installed into a fresh root with dpkg and
# used there: fff converts a document, and a C program built against
# libfffreader-dev (through pkg-config and through the CMake package) runs on
# libfffreader1.
#   check-debs.sh BUILD WORK CONSUMER_SOURCE CC
#
# The fresh root holds the packages the three depend on, taken from this machine
# (their files and their dpkg status), and nothing else, so dpkg checks the
# Depends against what really is there.
set -euo pipefail
build=$1 work=$2 consumer=$3 cc=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/debs"
cd "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >cpack.log 2>&1 || { cat cpack.log; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
lib=debs/libfffreader1_${version}_${arch}.deb
dev=debs/libfffreader-dev_${version}_${arch}.deb
tool=debs/fff_${version}_${arch}.deb
for d in "$lib" "$dev" "$tool"; do [ -f "$d" ] || fail "no $d: $(ls debs)"; done

# ---- what each package holds and says ----------------------------------------------
has() { dpkg-deb -c "$1" | awk '{print $6}' | grep -qE "^\./$2\$" || fail "$1 lacks $2"; }
has "$lib" 'usr/lib/([^/]*/)?libfffreader\.so\.1'
has "$dev" 'usr/lib/([^/]*/)?libfffreader\.so'
has "$dev" 'usr/lib/([^/]*/)?libfffreader_static\.a'
has "$dev" 'usr/include/fffreader/fffreader\.h'
has "$dev" 'usr/lib/([^/]*/)?pkgconfig/fffreader\.pc'
has "$dev" 'usr/lib/([^/]*/)?cmake/fffreader/fffreaderConfig\.cmake'
has "$tool" 'usr/bin/fff'
has "$tool" 'usr/share/man/man1/fff\.1(\.gz)?'
has "$tool" 'usr/share/bash-completion/completions/fff'
has "$tool" 'usr/share/zsh/vendor-completions/_fff'
for pair in "$lib:libfffreader1" "$dev:libfffreader-dev" "$tool:fff"; do
  deb=${pair%%:*} name=${pair#*:}
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is named $(dpkg-deb -f "$deb" Package)"
  has "$deb" "usr/share/doc/$name/copyright"
  has "$deb" "usr/share/doc/$name/changelog(\.Debian)?\.gz"
  desc=$(dpkg-deb -f "$deb" Description)
  [[ $desc == *" ;"* || $desc == *";"$'\n'* ]] && fail "$name: a stray ; in the Description: $desc"
  [ "$(printf '%s\n' "$desc" | wc -l)" -ge 2 ] || fail "$name: no long description"
done
# The library only: its files are libfffreader1's, the link for the linker the -dev's.
dpkg-deb -c "$lib" | awk '{print $6}' | grep -qE 'libfffreader\.so$' && fail "libfffreader1 holds the linker's link"
mkdir x && dpkg-deb -x "$lib" x
so=$(find x -name 'libfffreader.so.1' | head -n 1)
objdump -p "$so" | grep -qE 'SONAME +libfffreader\.so\.1$' || fail "soname: $(objdump -p "$so" | grep SONAME)"
# Depends: from dpkg-shlibdeps (the C library with a version), and this version of
# the library for the other two.
dpkg-deb -f "$lib" Depends | grep -qE '(^|, )libc6 \(>= [0-9.]+\)' || fail "libfffreader1 Depends: $(dpkg-deb -f "$lib" Depends)"
dpkg-deb -f "$tool" Depends | grep -qE '(^|, )libc6 \(>= [0-9.]+\)' || fail "fff Depends: $(dpkg-deb -f "$tool" Depends)"
for deb in "$tool" "$dev"; do
  dpkg-deb -f "$deb" Depends | grep -qF "libfffreader1 (= $version)" || fail "$deb Depends: $(dpkg-deb -f "$deb" Depends)"
done

# ---- a fresh root ------------------------------------------------------------------------
root=$work/root
mkdir -p "$root/usr/bin" "$root/usr/lib" "$root/usr/sbin" "$root/usr/lib64" "$root/tmp" "$root/etc" \
         "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
# The merged /usr of current Debian, when this machine has it.
for d in bin lib sbin lib64; do
  if [ -L /$d ]; then ln -s "usr/$d" "$root/$d"; else mkdir -p "$root/$d"; fi
done
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The packages the three need at run time (and sh and ldconfig, which the
# library's postinst runs), with what they depend on in turn.
declare -A seen=()
queue=(dash libc-bin)
for deb in "$lib" "$tool"; do
  for d in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/:.*//' | tr -d ' '); do
    [[ $d == libfffreader1 ]] || queue+=("$d")
  done
done
while [ ${#queue[@]} -gt 0 ]; do
  p=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$p]:-}" ] && continue
  seen[$p]=1
  full=$p:$arch
  dpkg-query -W -f '${Status}' "$full" 2>/dev/null | grep -q 'install ok installed' || full=$p
  dpkg-query -W -f '${Status}' "$full" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$p is not installed on this machine (scripts/bootstrap)"
  for d in $(dpkg-query -W -f '${Pre-Depends},${Depends}' "$full" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/:.*//' | tr -d ' '); do
    [ -n "$d" ] && queue+=("$d")
  done
  dpkg-query -s "$full" >>"$root/var/lib/dpkg/status"
  echo >>"$root/var/lib/dpkg/status"
  dpkg-query -L "$full" | while read -r f; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    if [ -d "$f" ] && [ ! -L "$f" ]; then mkdir -p "$root$f"; else cp -a --parents "$f" "$root/" 2>/dev/null || true; fi
  done
  for info in /var/lib/dpkg/info/"$full".list /var/lib/dpkg/info/"$p".list; do
    [ -f "$info" ] && cp "$info" "$root/var/lib/dpkg/info/"
  done
done
[ -e "$root/bin/sh" ] || ln -s dash "$root/bin/sh"
echo "fresh root: ${!seen[*]}"

run_in_root() {
  if [ "$(id -u)" = 0 ]; then chroot "$root" "$@"; else unshare -r chroot "$root" "$@"; fi
}
dpkg_root() {
  # --force-bad-path: dpkg wants start-stop-daemon in the root's PATH, which only
  # the dpkg package brings; dependencies are still checked.
  if [ "$(id -u)" = 0 ]; then dpkg --root="$root" --force-bad-path "$@"; else unshare -r dpkg --root="$root" --force-bad-path "$@"; fi
}

# fff alone: its Depends are not met in the root, and dpkg says so.
if dpkg_root -i "$tool" >dpkg-alone.log 2>&1; then fail "fff installed without libfffreader1"; fi
grep -q 'depends on libfffreader1' dpkg-alone.log || fail "dpkg said: $(cat dpkg-alone.log)"
dpkg_root -i "$lib" "$dev" "$tool" >dpkg.log 2>&1 || { cat dpkg.log; fail "dpkg -i"; }
for p in libfffreader1 libfffreader-dev fff; do
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}' "$p" | grep -q 'install ok installed' || fail "$p not installed"
done

# ---- fff in the root ------------------------------------------------------------------------
printf 'Caf\xc3\xa9 <BD+>\xe6\x97\xa5\xe6\x9c\xac<BD-> \xf0\x9f\x98\x80' >"$root/tmp/doc.fff"
out=$(run_in_root /usr/bin/fff text /tmp/doc.fff)
[ "$out" = "Café 日本 😀" ] || fail "fff text in the root printed: $out"
run_in_root /usr/bin/fff /tmp/doc.fff -o /tmp/doc.html
grep -q '<b>日本</b>' "$root/tmp/doc.html" || fail "fff html in the root"
run_in_root /usr/bin/fff --version | grep -qx "fff $version" || fail "fff --version in the root"
# The root's fff finds the root's library, not one of this machine.
ldd_out=$(run_in_root /usr/lib64/ld-linux-x86-64.so.2 --list /usr/bin/fff 2>/dev/null || true)
if [ -n "$ldd_out" ]; then
  printf '%s\n' "$ldd_out" | grep -qE 'libfffreader\.so\.1 => /usr/(bin/\.\./)?lib/' || fail "fff loads: $ldd_out"
fi

# ---- a C program against the installed -dev, run on the installed library ----------------
pcdir=$(dirname "$(find "$root/usr/lib" -name fffreader.pc | head -n 1)")
PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH=$pcdir
export PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
cflags=$(pkg-config --cflags fffreader)
libs=$(pkg-config --libs fffreader)
inc=${cflags#-I}
inc=${inc%% *}
[ "$(realpath -m "$inc")" = "$root/usr/include" ] || fail "pkg-config --cflags: $cflags"
# shellcheck disable=SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $cflags "$consumer/consumer.c" -o "$root/tmp/consumer_pc" $libs
out=$(run_in_root /tmp/consumer_pc)
[[ $out == *"consumer: ok"* ]] || fail "consumer_pc in the root printed: $out"
cmake -S "$consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$root/usr" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_RPATH=ON >cmake.log 2>&1 || { cat cmake.log; fail "consumer configure"; }
cmake --build "$work/consumer" >>cmake.log 2>&1 || { cat cmake.log; fail "consumer build"; }
for exe in consumer_shared consumer_static; do
  cp "$work/consumer/$exe" "$root/tmp/"
  out=$(run_in_root "/tmp/$exe")
  [[ $out == *"consumer: ok"* ]] || fail "$exe in the root printed: $out"
done
echo "ok: three packages installed into a fresh root, fff and the consumers run there"
