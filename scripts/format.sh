#!/usr/bin/env bash
# Checks or applies the layout of .clang-format on every C++ file that git
# tracks (Debian 12's clang-format 14; scripts/deps.sh test installs it).
# Usage: scripts/format.sh check   # lists the files that differ; fails if any
#        scripts/format.sh fix     # rewrites them in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mode=${1:-check}
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || exit 0

case $mode in
  check)
    # One error per file is enough to name it; the files go to stdout.
    bad=$({ clang-format --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1 || true; } |
      sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
    if [ -n "$bad" ]; then
      printf '%s\n' "$bad"
      echo "formatting: $(wc -l <<<"$bad") of ${#files[@]} files differ from .clang-format;" \
        "scripts/format.sh fix rewrites them" >&2
      exit 1
    fi
    ;;
  fix) clang-format -i "${files[@]}" ;;
  *) echo "usage: $0 check|fix" >&2; exit 2 ;;
esac
