# Shared helpers of the project's scripts.

step() { printf '\n==== %s\n' "$*"; }

# Installs the Debian packages that are not installed yet. Runs apt-get only
# as root; otherwise names what is missing and fails.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (install them, or run as root)" >&2
    return 1
  fi
  step "installing ${missing[*]}"
  if [ -z "${BELVANE_APT_UPDATED:-}" ]; then
    apt-get update -qq
    BELVANE_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# Makes DIR an empty scratch folder of ours. A folder that this function
# made earlier (it carries the marker) is emptied; an empty one is taken; a
# folder holding anything else, or a file, is refused, so that a mistyped
# argument (/usr, $HOME, the source tree) is never deleted.
scratch_dir() {
  local dir=$1 marker=.belvane-scratch
  if [ -e "$dir" ] || [ -L "$dir" ]; then
    if [ -d "$dir" ] && [ ! -L "$dir" ] && [ -f "$dir/$marker" ]; then
      rm -rf -- "$dir"
    elif [ -d "$dir" ] && [ ! -L "$dir" ] && [ -z "$(ls -A -- "$dir")" ]; then
      rmdir -- "$dir"
    else
      echo "$dir exists and is not a scratch folder of these scripts: refusing to empty it" >&2
      return 1
    fi
  fi
  mkdir -p -- "$dir" && : >"$dir/$marker"
}

# The project's version, as project() in the top CMakeLists.txt sets it.
project_version() {
  sed -n 's/^project(belvane VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
