#!/usr/bin/env bash
# Page views through real web servers on loopback, in one run: wrk against
#   (a) nginx with the program as a FastCGI responder (its own workers),
#   (b) nginx with the program as a CGI program through fcgiwrap,
#   (c) lighttpd with the program as a CGI program (mod_cgi),
# for a book of 10 entries and one of 1,000,000 entries (a real data file of
# about 4.2 GB). Prints views per second and the 99th percentile of the
# latency for each, and the peak memory of each FastCGI worker (VmHWM in
# /proc). Not a test: run it by hand.
#
#   scripts/bench-fastcgi.sh [records]   (1000000 by default; 0 skips the large book)
#
# DURATION (seconds, 10 by default) and CONNECTIONS (8) set each wrk run.
# FASTCGI_PROGRAM runs another responder in the FastCGI leg, for instance
# build/tests/echo_responder, the FastCGI layer alone: its figures are the
# ceiling of what the program can reach through nginx here.
# Needs wrk, nginx, fcgiwrap and lighttpd, and records x 4235 bytes free
# beside the build (BENCH_DIR picks another folder), removed afterwards.
#
# The configurations are those of deploy/, with their paths moved into the
# bench folder, around the templates of scripts/serve/. The FastCGI leg
# starts "Vellumo --fastcgi SOCKET" and is left out, saying so, when the
# program does not listen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records="${1:-1000000}"
duration="${DURATION:-10}"
connections="${CONNECTIONS:-8}"
stand_in="${FASTCGI_PROGRAM:+$(realpath "$FASTCGI_PROGRAM")}"
PATH="$PATH:/usr/sbin:/sbin"
# shellcheck source=lib/bench.sh
source "$root/scripts/lib/bench.sh"
# shellcheck source=lib/replace.sh
source "$root/scripts/lib/replace.sh"
require_tools wrk nginx fcgiwrap lighttpd
enter_bench_folder "$root"

address=127.0.0.1
mkdir -p program shared htdocs uploads run
mv Vellumo program/Vellumo
fastcgi_program=./Vellumo
if [[ -n "$stand_in" ]]; then
  cp "$stand_in" program/fastcgi-stand-in
  fastcgi_program=./fastcgi-stand-in
fi
cp -R "$root/web/shared/." shared/
cp /etc/nginx/fastcgi_params fastcgi_params
echo "Writing Small.dat (10 entries)..."
./make_book program/Small.dat 10
printf '[Config]\r\n[Small]\r\nRecordCount=10\r\n' >program/Vellumo.ini
if ((records > 0)); then
  echo "Writing Large.dat ($records entries)..."
  ./make_book program/Large.dat "$records"
  printf '[Large]\r\nRecordCount=%s\r\n' "$records" >>program/Vellumo.ini
fi
sync

# Everything runs as whoever runs this; nginx, started as root, would
# otherwise run its workers as nobody, who may not use the sockets here.
nginx_user=""
if [[ "$(id -u)" -eq 0 ]]; then nginx_user="user $(id -un) $(id -gn);"; fi


pids=()
groups=()
stop_all() {
  local pid
  for pid in "${groups[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_all EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# One server: its folder (conf/NAME), its configuration, started in the
# background on a free port, which it appends to ports.
ports=()
start_nginx() {
  local name="$1" deploy="$2" port
  port="$(free_port)"
  mkdir -p "conf/$name"
  replace_all "$root/deploy/nginx/$deploy" /var/lib/vellumo "$work/program" \
    /usr/share/vellumo "$work/shared" /run/fcgiwrap.socket "$work/run/fcgiwrap.sock" \
    /run/vellumo/vellumo.sock "$work/run/vellumo.sock" >"conf/$name/vellumo.conf"
  cp fastcgi_params "conf/$name/"
  replace_all "$root/scripts/serve/nginx.conf.in" @WORK@ "$work/conf/$name" @PORT@ "$port" \
    @ADDRESS@ "$address" @RUN_AS@ "$nginx_user" >"conf/$name/server.conf"
  sed -i "s|root $work/conf/$name/htdocs;|root $work/htdocs;|" "conf/$name/server.conf"
  mkdir -p "conf/$name/uploads"
  nginx -e "$work/conf/$name/error.log" -c "$work/conf/$name/server.conf" >"conf/$name/out.log" 2>&1 &
  pids+=($!)
  ports+=("$port")
}

start_lighttpd() {
  local port
  port="$(free_port)"
  mkdir -p conf/lighttpd/uploads
  replace_all "$root/deploy/lighttpd/vellumo.conf" /var/lib/vellumo "$work/program" \
    /usr/share/vellumo "$work/shared" >conf/lighttpd/vellumo.conf
  replace_all "$root/scripts/serve/lighttpd.conf.in" @WORK@ "$work/conf/lighttpd" @PORT@ "$port" \
    @ADDRESS@ "$address" @RUN_AS@ "" >conf/lighttpd/server.conf
  sed -i "s|\"$work/conf/lighttpd/htdocs\"|\"$work/htdocs\"|" conf/lighttpd/server.conf
  lighttpd -D -f "$work/conf/lighttpd/server.conf" >conf/lighttpd/out.log 2>&1 &
  pids+=($!)
  ports+=("$port")
}

# The program as a FastCGI responder; true once it listens.
fastcgi_pid=""
start_fastcgi() {
  (cd program && exec "$fastcgi_program" --fastcgi "$work/run/vellumo.sock" >"$work/fastcgi.log" 2>&1) &
  fastcgi_pid=$!
  pids+=("$fastcgi_pid")
  local _
  for _ in $(seq 100); do
    [[ -S run/vellumo.sock ]] && return 0
    kill -0 "$fastcgi_pid" 2>/dev/null || break
    sleep 0.05
  done
  return 1
}

# fcgiwrap's pre-forked children outlive a signal to it alone: it leads a
# process group of its own, which is stopped as a whole.
setsid fcgiwrap -c 4 -s "unix:$work/run/fcgiwrap.sock" >fcgiwrap.log 2>&1 &
pids+=($!)
groups+=($!)
legs=()
if start_fastcgi; then
  legs+=("nginx, FastCGI${stand_in:+ (stand-in)}")
  start_nginx fastcgi vellumo-fastcgi.conf
else
  echo
  echo "The program did not listen as a FastCGI responder ($fastcgi_program --fastcgi SOCKET):"
  echo "the FastCGI leg is left out. Its output:"
  sed 's/^/  | /' fastcgi.log | head -20
fi
legs+=("nginx, fcgiwrap (CGI)" "lighttpd, mod_cgi (CGI)")
start_nginx fcgiwrap vellumo.conf
start_lighttpd

# Each server answers a view before its run.
for port in "${ports[@]}"; do
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://$address:$port/cgi-bin/Vellumo?book=Small" && break
    sleep 0.05
  done
done

books=("Small")
((records > 0)) && books+=("Large")
echo
echo "wrk: $connections connections, 2 threads, ${duration}s per run, the newest page of each book"
printf '  %-26s %-8s %12s %12s %s\n' "server" "book" "views/s" "p99" ""
for i in "${!legs[@]}"; do
  for book in "${books[@]}"; do
    url="http://$address:${ports[$i]}/cgi-bin/Vellumo?book=$book"
    status="$(curl -s -o /dev/null -w '%{http_code}' "$url")"
    out="$(wrk -t2 -c"$connections" -d"${duration}s" --latency "$url")"
    rate="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
    p99="$(awk '$1 == "99%" { print $2 }' <<<"$out")"
    errors="$(awk '/Non-2xx|Socket errors/ { $1 = $1; printf "%s; ", $0 }' <<<"$out")"
    printf '  %-26s %-8s %12s %12s %s\n' "${legs[$i]}" "$book" "$rate" "$p99" \
      "$([[ "$status" == 200 ]] || echo "(status $status) ")$errors"
  done
done

if [[ -n "$fastcgi_pid" ]] && [[ -S run/vellumo.sock ]]; then
  echo
  echo "Peak memory of each FastCGI worker (VmHWM), after the runs:"
  for status in /proc/[0-9]*/status; do
    awk -v parent="$fastcgi_pid" '/^Name:/ { name = $2 } /^PPid:/ { ppid = $2 } /^Pid:/ { pid = $2 }
      /^VmHWM:/ { hwm = $2 " " $3 } /^VmRSS:/ { rss = $2 " " $3 }
      END { if (ppid == parent) printf "  worker %-8s peak %10s, now %10s\n", pid, hwm, rss }' \
      "$status" 2>/dev/null || true
  done
fi
