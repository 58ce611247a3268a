# Sourced by the scripts' tests: a PATH without some commands, as a machine
# that lacks them has.
#
#   path_without DIR PATTERN...: fills DIR with links to every command of the
#   PATH but those whose names match a PATTERN (shell patterns), and prints
#   DIR, to be the PATH.
path_without() {
  local dir=$1 folder command name pattern
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  IFS=: read -r -a folders <<<"$PATH"
  for folder in "${folders[@]}"; do
    for command in "$folder"/*; do
      name=${command##*/}
      [ -x "$command" ] && [ ! -d "$command" ] && [ ! -e "$dir/$name" ] || continue
      for pattern in "$@"; do
        # shellcheck disable=SC2254
        case $name in $pattern) continue 2 ;; esac
      done
      ln -s "$command" "$dir/$name"
    done
  done
  echo "$dir"
}

# copy_tree SOURCE_DIR DEST: the files of the tree that git knows or would
# add (no build folders), as a clone at DEST has them, with no history.
copy_tree() {
  rm -rf "$2"
  mkdir -p "$2"
  local name
  (cd "$1" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
      [ -e "$name" ] && cp --parents -P -- "$name" "$2"
    done; true)
}
