#!/usr/bin/env bash
# pip install ./python into a fresh virtual environment with the system's site
# packages, offline (--no-index: no package index is asked), then the package
# imported from there reads the handbook's title.
#   pip_install.sh SOURCE_DIR [PYTHON]
set -euo pipefail
src="$1"
python="${2:-/usr/bin/python3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$python" -m venv --system-site-packages "$work/venv"
cd "$src"
"$work/venv/bin/pip" install --no-index -q ./python
title="$(cd "$src" && "$work/venv/bin/python3" -c "import fffreader; print(fffreader.open('examples/handbook.fff').summary.title)")"
where="$("$work/venv/bin/python3" -c "import fffreader; print(fffreader.__file__)")"
case "$where" in
  "$work"/venv/*) ;;
  *) echo "pip_install: fffreader imported from $where, not from the environment" >&2; exit 1 ;;
esac
if [ "$title" != "The Flat File Handbook" ]; then
  echo "pip_install: the title read was \"$title\"" >&2
  exit 1
fi
echo "pip_install: $title"
