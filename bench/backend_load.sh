#!/usr/bin/env bash
# Load figures of vellumora-backend over TLS with keep-alive, on loopback, side by side in
# one run for three set-ups: one instance on SQLite, one on PostgreSQL, and two instances on
# one PostgreSQL sharing the same cores:
#   bench/backend_load.sh [BUILD_DIR] [SECONDS] [ENROLLMENTS]
# For each: /healthz (the server alone) and an mTLS proxy step (/oauth/authorize, which looks
# the device's serial up in the registry on every request) under wrk, with requests per
# second, p50/p99, errors and resident memory; then ENROLLMENTS (10,000) enrollments in a row
# on one connection, with the time per enrollment at the start and at the end and the
# registry's size. The instances run on BENCH_SERVER_CORES (default 0,1), wrk and the
# relay that presents the device certificate (socat: wrk has no client certificates) on
# BENCH_CLIENT_CORES (default 2,3). PostgreSQL is a throw-away cluster (pg_virtualenv).
# Needs wrk, socat and postgresql (scripts/setup.sh installs them).
set -uo pipefail

if [ -z "${PGPORT:-}" ]; then
  # Durable commits, as SQLite's are: pg_virtualenv turns fsync off by default.
  exec pg_virtualenv -t -o fsync=on bash "$0" "$@"
fi

build="$(cd "${1:-build}" && pwd)"
seconds="${2:-10}"
enrollments="${3:-10000}"
server_cores="${BENCH_SERVER_CORES:-0,1}"
client_cores="${BENCH_CLIENT_CORES:-2,3}"
backend="$build/bin/vellumora-backend"
work="$(mktemp -d)"
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

"$backend" init --dir "$work/deployment" --hostname 127.0.0.1 >/dev/null
printf '%s\n' "$PGPASSWORD" > "$work/deployment/database.password"
chmod 600 "$work/deployment/database.password"
psql -q -c "CREATE DATABASE bench" >/dev/null
python3 - "$work/deployment" "postgresql://$PGUSER@127.0.0.1:$PGPORT/bench" <<'PY'
import json, sys
folder, url = sys.argv[1], sys.argv[2]
config = json.load(open(folder + "/backend.json"))
config["listen"]["port"] = 0
config["limits"]["max_connections"] = 1024
config["limits"]["max_connections_per_address"] = 1024
# The bench enrolls from one address as fast as it can: lift the hourly share.
config["limits"]["enrollments_per_address_per_hour"] = 1000000
# The proxy step needs an offered provider; authorising never calls it.
config["providers"]["dropbox"].update(enabled=True, client_id="bench", client_secret="bench")
json.dump(config, open(folder + "/sqlite.json", "w"), indent=2)
config["database"] = url
config["files"]["database_password"] = "database.password"
json.dump(config, open(folder + "/postgresql.json", "w"), indent=2)
PY
key="$(cat "$work/deployment/api.key")"
# Neither the instances nor the commands below see the cluster's password but in its file.
unset PGPASSWORD

# A signing request as the desktop builds it, sent again and again: each one is signed anew.
id="$(python3 -c 'import uuid; print(uuid.uuid4())')"
openssl ecparam -name prime256v1 -genkey -noout -out "$work/device.key" 2>/dev/null
cat > "$work/csr.cnf" <<CNF
[req]
distinguished_name = dn
prompt = no
req_extensions = ext
[dn]
CN = Vellumora Desktop $id
O = Vellumora
OU = Desktop-desktop
[ext]
subjectAltName = DNS:$id.devices.vellumora.app
CNF
openssl req -new -key "$work/device.key" -config "$work/csr.cnf" -sha256 -out "$work/device.csr"
python3 - "$work" "$id" "$key" <<'PY'
import json, sys
work, device, key = sys.argv[1], sys.argv[2], sys.argv[3]
body = json.dumps({"csr": open(work + "/device.csr").read(), "device_id": device, "platform": "desktop",
                   "device_model": "bench", "os_version": "Debian 12"})
open(work + "/enroll.json", "w").write(body)
headers = 'wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
open(work + "/enroll.lua", "w").write(headers + 'wrk.headers["Authorization"] = "Bearer %s"\nwrk.body = %s\n' % (key, json.dumps(body)))
authorize = json.dumps({"code_verifier": "v" * 64, "redirect_uri": "http://localhost:8080/oauth/callback"})
open(work + "/authorize.lua", "w").write(headers + 'wrk.body = %s\n' % json.dumps(authorize))
PY

# start NAME CONFIG: an instance on the server cores; its base URL in $base, its pid in $pid.
start() {
  taskset -c "$server_cores" "$backend" serve --config "$work/deployment/$2" 2>"$work/$1.log" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do grep -q '"listening"' "$work/$1.log" 2>/dev/null && break; sleep 0.1; done
  base="https://127.0.0.1:$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$work/$1.log" | head -1)"
}

# relay NAME BASE: a plain-HTTP address that reaches BASE with the device's certificate.
relay() {
  local port
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  # A backlog for every client at once: socat's own of 5 drops connections wrk opens together.
  taskset -c "$client_cores" socat "TCP-LISTEN:$port,bind=127.0.0.1,fork,reuseaddr,backlog=1024" \
    "OPENSSL:${2#https://},cert=$work/device.pem,key=$work/device.key,cafile=$work/deployment/ca.pem" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  relayed="http://127.0.0.1:$port"
}

# load OUT CLIENTS URL [wrk arguments]: wrk on the client cores, its report in OUT.
load() {
  local out="$1" clients="$2" url="$3"
  shift 3
  taskset -c "$client_cores" wrk --latency -t 2 -c "$clients" -d "${seconds}s" "$@" "$url" > "$out"
}

# report LABEL PIDS OUT...: one row from the wrk reports of instances running side by side.
report() {
  local label="$1" instance_pids="$2"
  shift 2
  python3 - "$label" "$instance_pids" "$@" <<'PY'
import re, sys
label, pids, outs = sys.argv[1], sys.argv[2].split(), sys.argv[3:]
def seconds(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 1e-6, "ms": 1e-3, "s": 1, "m": 60}[unit]
rps, p50, p99, errors = 0.0, [], [], 0
for out in outs:
    text = open(out).read()
    if "Requests/sec" not in text:
        sys.exit("%s: wrk did not report:\n%s" % (label, text))
    rps += float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    p50.append(seconds(re.search(r"50%\s+(\S+)", text).group(1)))
    p99.append(seconds(re.search(r"99%\s+(\S+)", text).group(1)))
    errors += sum(int(n) for n in re.findall(r"Non-2xx or 3xx responses: (\d+)", text))
    socket = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", text)
    errors += sum(int(n) for n in socket.groups()) if socket else 0
rss = sum(int(open("/proc/%s/status" % p).read().split("VmRSS:")[1].split()[0]) for p in pids) // 1024
print("%-52s %10.0f %9.2f %9.2f %7d %8d" % (label, rps, max(p50) * 1000, max(p99) * 1000, errors, rss))
PY
}

# measure SETUP PATH CLIENTS: the same load spread over the running instances ($bases).
measure() {
  local setup="$1" route="$2" clients="$3" outs=() waits=() i=0
  for target in "${targets[@]}"; do
    if [ "$route" = healthz ]; then
      load "$work/out.$i" $((clients / ${#targets[@]})) "${bases[$i]}/healthz" &
    else
      load "$work/out.$i" $((clients / ${#targets[@]})) "$target/oauth/authorize/dropbox" -s "$work/authorize.lua" &
    fi
    waits+=($!)
    outs+=("$work/out.$i")
    i=$((i + 1))
  done
  sleep $((seconds / 2))
  # Memory is read while the load runs; the report waits for the rest.
  local rss_pids="${instance_pids[*]}"
  for w in "${waits[@]}"; do wait "$w"; done
  report "$setup, $route, $clients clients" "$rss_pids" "${outs[@]}"
}

# setup NAME CONFIG COUNT: COUNT instances of CONFIG, the device enrolled, one relay each.
setup() {
  bases=() targets=() instance_pids=()
  for n in $(seq "$3"); do
    start "$1-$n" "$2"
    bases+=("$base")
    instance_pids+=("$pid")
  done
  curl -s --cacert "$work/deployment/ca.pem" -H "Authorization: Bearer $key" -H "Content-Type: application/json" \
    --data-binary "@$work/enroll.json" "${bases[0]}/device/enroll" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["certificate"], end="")' > "$work/device.pem"
  for b in "${bases[@]}"; do
    relay "$1" "$b"
    targets+=("$relayed")
  done
}

printf '%-52s %10s %9s %9s %7s %8s\n' "set-up, route, clients" "req/s" "p50 ms" "p99 ms" "errors" "RSS MB"
for row in "sqlite, one instance|sqlite.json|1" "postgresql, one instance|postgresql.json|1" "postgresql, two instances|postgresql.json|2"; do
  IFS='|' read -r name config count <<<"$row"
  setup "${name%%,*}" "$config" "$count"
  measure "$name" healthz 64
  measure "$name" "mTLS authorize" 64
  stop_all
done

# Enrollments in a row, one at a time on one connection, in runs of two seconds until there
# were ENROLLMENTS: the mean time of one in the first run and in the last.
echo
printf '%-52s %9s %9s %8s %14s %8s\n' "enrollments in a row" "first ms" "last ms" "devices" "registry size" "RSS MB"
for row in "sqlite, one instance|sqlite.json" "postgresql, one instance|postgresql.json"; do
  IFS='|' read -r name config <<<"$row"
  start enroll "$config"
  done_so_far=0 first="" last=""
  while [ "$done_so_far" -lt "$enrollments" ]; do
    taskset -c "$client_cores" wrk -t 1 -c 1 -d 2s -s "$work/enroll.lua" "$base/device/enroll" > "$work/run"
    read -r count mean < <(python3 -c '
import re, sys
text = open(sys.argv[1]).read()
value, unit = re.search(r"Latency\s+([\d.]+)(us|ms|s)", text).groups()
print(re.search(r"(\d+) requests in", text).group(1), "%.2f" % (float(value) * {"us": 1e-3, "ms": 1, "s": 1000}[unit]))' "$work/run")
    [ "$count" -gt 0 ] || break
    done_so_far=$((done_so_far + count))
    first="${first:-$mean}" last="$mean"
  done
  devices=$(($("$backend" devices list --config "$work/deployment/$config" | wc -l) - 1))
  if [ "$config" = sqlite.json ]; then
    size="$(du -ck "$work/deployment"/devices.db* | tail -1 | awk '{print $1 " kB"}')"
  else
    size="$(PGDATABASE=bench PGPASSWORD="$(cat "$work/deployment/database.password")" \
      psql -tA -c "SELECT pg_total_relation_size('devices') / 1024 || ' kB'")"
  fi
  rss="$(($(awk '/VmRSS/ {print $2}' "/proc/$pid/status") / 1024))"
  printf '%-52s %9s %9s %8s %14s %8s\n' "$name" "$first" "$last" "$devices" "$size" "$rss"
  stop_all
done
