# Command-line conventions shared by the scripts: --help prints the usage block at the top of the
# script (its comment lines up to the first blank one) and exits 0, --version the product
# version; a bad argument is named in one line, with the usage exit code 64, before anything on
# the system changes. Source it, then call cli_standard "$@" and use cli_fail / cli_value.

cli_name=$(basename "$0")

cli_version() {
  sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt"
}

cli_usage() {
  sed -n '2,/^$/{/^#/!q;s/^# \{0,1\}//p}' "$0"
}

cli_fail() {
  echo "$cli_name: $*" >&2
  echo "run '$cli_name --help' for the usage" >&2
  exit 64
}

# cli_value OPTION "$@": fails unless OPTION has a value after it.
cli_value() {
  if (($# < 2)) || [[ $2 == --* ]]; then cli_fail "$1 needs a value"; fi
}

cli_standard() {
  for arg in "$@"; do
    case "$arg" in
      --help | -h) cli_usage; exit 0 ;;
      --version) echo "$cli_name $(cli_version)"; exit 0 ;;
    esac
  done
}
