# Sourced by the scripts that drive a real Calc outside the tests: a
# throw-away profile in WORK with the extension OXT installed.
#
#   throw_away_office WORK OXT
#
# Sets `run`, the command prefix that runs a program as the office's user
# with HOME=WORK (an unprivileged user when run as root, since unopkg will
# not install into a user profile as root), and `profile`, the profile's URL.
throw_away_office() {
  local work=$1 oxt=$2
  run=(env HOME="$work")
  if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$work"
    run=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work")
  fi
  profile="file://$work/profile"
  timeout 120 "${run[@]}" unopkg add "-env:UserInstallation=$profile" "$oxt"
}
