#!/usr/bin/env bash
# Builds Vellumo and serves it at http://127.0.0.1:8080/ under lighttpd, in
# the foreground, until Ctrl-C.
#
#   scripts/serve.sh                  on port 8080
#   scripts/serve.sh 8081             on another port
#   scripts/serve.sh --fastcgi [port] under nginx, the program a FastCGI responder
#
# lighttpd (or nginx), and what the build needs, are installed with apt-get
# when missing. The server runs as an ordinary process with a configuration
# generated into .work/serve/, the machine's own web server setup untouched:
# the template scripts/serve/lighttpd.conf.in around deploy/lighttpd/
# vellumo.conf (or nginx.conf.in around deploy/nginx/vellumo-fastcgi.conf),
# with the installed paths moved into the working folder. The program and the
# books it keeps live in .work/serve/program/ and stay from one run to the
# next (remove the folder to start afresh).
#
# With --fastcgi the program runs all the time, started as
# "Vellumo --fastcgi .work/serve/run/vellumo.sock", and nginx hands it the
# requests; it stops with nginx.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/packages.sh
source "$root/scripts/lib/packages.sh"
# shellcheck source=scripts/lib/replace.sh
source "$root/scripts/lib/replace.sh"

server=lighttpd
if [[ "${1:-}" == "--fastcgi" ]]; then
  server=nginx
  shift
fi
port="${1:-8080}"
if [[ ! "$port" =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "usage: scripts/serve.sh [--fastcgi] [port]" >&2
  exit 2
fi
address=127.0.0.1

# What a fresh Debian machine lacks: the build tools and libraries (the build
# configures the tests too, hence GoogleTest and cgi-fcgi) and the server.
PATH="$PATH:/usr/sbin:/sbin"
needed=()
for tool in cmake g++ make "$server"; do
  command -v "$tool" >/dev/null || needed+=("$tool")
done
mapfile -t -O "${#needed[@]}" needed < <(missing_packages gettext libgtest-dev libsodium-dev libfcgi-dev libutf8proc-dev libfcgi-bin)
# A first run installs packages and builds for minutes: each phase says what
# it does (install_missing_packages names what it installs), and the build
# shows how far it is, so a wait is never silent.
install_missing_packages "${needed[@]}"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "serve.sh: configuring the build in $root/build"
if ! cmake -S "$root" -B "$root/build" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
# The build's progress lines ("[ 40%] Building CXX object ...") as they come;
# its whole output goes to the terminal only when it fails.
echo "serve.sh: building the program (a first build takes a few minutes)"
# (pipefail: a failing build fails the pipeline; grep finds nothing when
# there is nothing to build.)
if ! cmake --build "$root/build" -j2 --target Vellumo 2>&1 | tee "$log" |
  { grep --line-buffered -E '^\[ *[0-9]+%\]' || true; } | sed -u 's/^/  /'; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
echo "serve.sh: installing the program and the site into $root/.work/serve"

# Another program on the port would make lighttpd fail with a less helpful
# message; a connection that succeeds means the port is taken.
if (exec 3<>"/dev/tcp/$address/$port") 2>/dev/null; then
  echo "Port $port on $address is in use; choose another: scripts/serve.sh 8081" >&2
  exit 1
fi

work="$root/.work/serve"
mkdir -p "$work/program" "$work/uploads"
rm -rf "$work/htdocs" "$work/shared"
cp -R "$root/web/site" "$work/htdocs"
cp -R "$root/web/shared" "$work/shared"
# Replaced by a rename, so that a request running meanwhile keeps the old one.
install -m 755 "$root/build/Vellumo" "$work/program/Vellumo.new"
mv -f "$work/program/Vellumo.new" "$work/program/Vellumo"


announce() {
  cat <<EOT
Vellumo is served at http://$address:$port/ (the default book: /cgi-bin/Vellumo)$1.
A browser on this machine ($address) is the books' administrator.
The program and its books: $work/program/
Server logs: $work/error.log, $work/access.log$2
Ctrl-C stops the server.
EOT
}

if [[ "$server" == lighttpd ]]; then
  replace_all "$root/deploy/lighttpd/vellumo.conf" \
    /var/lib/vellumo "$work/program" /usr/share/vellumo "$work/shared" >"$work/vellumo.conf"
  replace_all "$root/scripts/serve/lighttpd.conf.in" \
    @WORK@ "$work" @PORT@ "$port" @ADDRESS@ "$address" @RUN_AS@ "" >"$work/server.conf"
  announce "" ""
  exec lighttpd -D -f "$work/server.conf"
fi

# nginx, and the program as its FastCGI responder on a socket in run/. nginx's
# workers must reach the socket, which belongs to whoever runs this script:
# as root they would otherwise run as nobody.
run_as=""
if [[ "$(id -u)" -eq 0 ]]; then run_as="user $(id -un) $(id -gn);"; fi
mkdir -p "$work/run"
rm -f "$work/run/vellumo.sock"
cp /etc/nginx/fastcgi_params "$work/fastcgi_params"
replace_all "$root/deploy/nginx/vellumo-fastcgi.conf" \
  /run/vellumo/vellumo.sock "$work/run/vellumo.sock" /usr/share/vellumo "$work/shared" >"$work/vellumo.conf"
replace_all "$root/scripts/serve/nginx.conf.in" \
  @WORK@ "$work" @PORT@ "$port" @ADDRESS@ "$address" @RUN_AS@ "$run_as" >"$work/server.conf"
(cd "$work/program" && exec ./Vellumo --fastcgi "$work/run/vellumo.sock" >>"$work/fastcgi.log" 2>&1) &
program=$!
# The program lets its workers finish their requests, then ends.
trap 'kill -TERM "$program" 2>/dev/null; wait "$program" 2>/dev/null' EXIT
for _ in $(seq 100); do
  [[ -S "$work/run/vellumo.sock" ]] && break
  if ! kill -0 "$program" 2>/dev/null; then
    echo "The program did not start as a FastCGI responder (does it answer --fastcgi yet?):" >&2
    cat "$work/fastcgi.log" >&2
    exit 1
  fi
  sleep 0.05
done
announce " through nginx, the program a FastCGI responder" ", $work/fastcgi.log"
nginx -e "$work/error.log" -c "$work/server.conf"
