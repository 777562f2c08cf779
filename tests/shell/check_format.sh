#!/usr/bin/env bash
# check_format.sh REPOSITORY CLANG_FORMAT
# Fails when a C++ file of the repository differs from what the committed .clang-format makes of
# it, and names the files (`clang-format -i FILE` mends one).
set -euo pipefail
root="$1"
clang_format="$2"

cd "$root"
files=()
while IFS= read -r -d '' file; do
  files+=("${file#./}")
done < <(find . \( -path ./build -o -path ./.git -o -name node_modules \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${#files[@]}" -lt 1 ]; then
  echo "no C++ files found below $root" >&2
  exit 1
fi

# One clang-format for all files: one process per file takes minutes on a busy machine.
report="$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1)" && status=0 || status=$?
if [ "$status" -ne 0 ]; then
  unformatted="$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)"
  if [ -z "$unformatted" ]; then
    printf '%s\n' "$report" >&2
  else
    printf '%s\n' "$unformatted" | sed 's/^/not formatted with .clang-format: /' >&2
  fi
  exit 1
fi
echo "${#files[@]} C++ files formatted"
