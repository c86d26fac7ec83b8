#!/usr/bin/env bash
# Usage: check_options.sh PROGRAM PAGE.md
# The options a manual page lists under OPTIONS must be the ones the program's
# --help names, no more and no fewer.
set -euo pipefail
program=$1 page=$2
options() { grep -oE '(^|[^[:alnum:]_-])--?[a-z][a-z-]*' | sed -E 's/^[^-]+//' | sort -u; }

help=$(QT_QPA_PLATFORM=offscreen "$program" --help) || { echo "$program --help failed"; exit 1; }
in_help=$(options <<<"$help")
in_page=$(sed -n '/^# OPTIONS/,/^# /p' "$page" | sed '1d;$d' | sed 's/\\//g' | options)
if [ "$in_help" != "$in_page" ]; then
  echo "$(basename "$page") and $(basename "$program") --help name different options:"
  diff <(echo "$in_page") <(echo "$in_help") | sed -n 's/^< /  only in the page: /p; s/^> /  only in --help: /p'
  exit 1
fi
echo "$(basename "$page"): $(echo $in_page)"
