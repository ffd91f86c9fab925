#!/usr/bin/env bash
# Every #include "folder/..." in src/ against the table of which folder may include which.
# Usage: check_layers.sh SRC_DIR TABLE
set -euo pipefail
src=$1
table=$2
declare -A allowed
while IFS= read -r line; do
  line=${line%%#*}
  [[ "$line" == *:* ]] || continue
  allowed[${line%%:*}]=" ${line#*:} "
done <"$table"

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$folder is not in $table: add its row"
    status=1
    continue
  fi
  while IFS=: read -r file number text; do
    used=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*/\1/' <<<"$text")
    [ "$used" = "$folder" ] || [ "$used" = dalmire ] && continue
    [ -d "$src/$used" ] || continue
    if [[ "${allowed[$folder]}" != *" $used "* ]]; then
      echo "${file#"$src"/}:$number: src/$folder may not include $used/ ($text)"
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$dir" || true)
done
[ "$status" -eq 0 ] && echo "every include of src/ follows $table"
exit "$status"
