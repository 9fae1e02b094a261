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
