# Drives a bash completion function as bash does (COMP_WORDS, COMP_CWORD);
# sourced by the completion tests. Set `completion_function` first; counts
# what does not match in `failures`.
failures=0

# complete_words WORD... : the candidates, sorted, for the last word being typed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$completion_function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ' -
}

# expect CANDIDATES WORD... : the candidates are exactly these.
expect() {
  local expected=$1
  shift
  local actual
  actual=$(complete_words "$@")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: ${*} -> [$actual], expected [$expected]"
    failures=$((failures + 1))
  fi
}
