# shellcheck shell=bash
# Installing Debian packages for the scripts and CI. Source it, then:
#
#   install_missing_packages cmake g++ lighttpd
#
# Installs those of the named packages that are not installed, with apt-get,
# non-interactively, through sudo unless the caller is root.

# Prints the named packages that dpkg does not know as installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || echo "$package"
  done
}

install_missing_packages() {
  (($# > 0)) || return 0
  local -a missing
  mapfile -t missing < <(missing_packages "$@")
  ((${#missing[@]} > 0)) || return 0
  echo "Installing ${missing[*]} with apt-get" >&2
  (
    sudo=()
    if [[ "$(id -u)" -ne 0 ]]; then sudo=(sudo); fi
    apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0)
    # A web server package starts the machine's own service on port 80 when
    # it is installed, and fails when another server already holds the port.
    # Vellumo runs its servers with configurations of its own on ports of
    # its own, so no service is started during this install: a policy-rc.d
    # that refuses every start, in place only for the install (a policy the
    # machine already has is left as it is).
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
      trap '"${sudo[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
      printf '#!/bin/sh\n# Put here by Vellumo for one apt-get install.\nexit 101\n' |
        "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
      "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
    fi
    "${apt[@]}" update
    "${apt[@]}" install "${missing[@]}"
  )
}
