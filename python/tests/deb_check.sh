#!/usr/bin/env bash
# The python3-fffreader Debian package: made by cpack from the build tree, unpacked
# into a temporary root, and the package imported from there reads the handbook.
#   deb_check.sh BUILD_DIR SOURCE_DIR [PYTHON]
set -euo pipefail
build="$1" src="$2" python="${3:-/usr/bin/python3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig-python.cmake" -B "$work/out" >/dev/null)
deb="$(ls "$work"/out/python3-fffreader_*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = python3-fffreader ]
dpkg-deb -f "$deb" Depends | grep -q '^python3 (>= '
dpkg-deb -x "$deb" "$work/root"
site="$work/root/usr/lib/python3/dist-packages"
ls "$site"/fffreader/_fffreader.*.so "$site"/fffreader/dask.py "$site"/fffreader/__init__.pyi >/dev/null
# Nothing of the library's own package comes along.
if dpkg-deb -c "$deb" | grep -q -e '/bin/fff$' -e 'include/fffreader'; then
  echo "deb_check: the package carries the library's files" >&2; exit 1
fi
out="$(cd "$src" && env -u PYTHONPATH PYTHONPATH="$site" "$python" -c \
  "import fffreader; assert fffreader.__file__.startswith('$site'), fffreader.__file__; print(fffreader.open('examples/handbook.fff').summary.title)")"
[ "$out" = "The Flat File Handbook" ] || { echo "deb_check: read \"$out\"" >&2; exit 1; }
echo "deb_check: $(basename "$deb") imports and reads"
