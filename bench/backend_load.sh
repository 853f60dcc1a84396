#!/usr/bin/env bash
# Load figures of vellumora-backend over TLS with keep-alive, on loopback:
#   bench/backend_load.sh [BUILD_DIR] [SECONDS]
# Side by side in one run: /healthz (the server alone), /config/providers (64 clients, API
# key checked), /device/enroll (a certificate signed per request), and the service's resident
# memory under that load. Needs wrk (scripts/setup.sh installs it).
set -uo pipefail

build="${1:-build}"
seconds="${2:-10}"
backend="$build/bin/vellumora-backend"
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$backend" init --dir "$work/deployment" --hostname 127.0.0.1 >/dev/null
python3 - "$work/deployment/backend.json" <<'PY'
import json, sys
path = sys.argv[1]
config = json.load(open(path))
config["listen"]["port"] = 0
config["limits"]["max_connections"] = 1024
# The bench enrolls from one address as fast as it can: lift the hourly share.
config["limits"]["enrollments_per_address_per_hour"] = 1000000
json.dump(config, open(path, "w"), indent=2)
PY
"$backend" serve --config "$work/deployment/backend.json" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do grep -q '"listening"' "$work/log" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$work/log" | head -1)"
base="https://127.0.0.1:$port"
key="$(cat "$work/deployment/api.key")"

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
open(work + "/enroll.lua", "w").write('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
                                      'wrk.headers["Authorization"] = "Bearer %s"\nwrk.body = %s\n' % (key, json.dumps(body)))
PY

measure() { # name, wrk arguments...
  local name="$1"; shift
  echo "== $name"
  wrk --latency -d "${seconds}s" "$@" | grep -E 'Requests/sec|99%|Non-2xx|Socket errors' | sed 's/^/   /'
}
measure "healthz, 64 clients" -t 2 -c 64 "$base/healthz"
measure "config/providers, 64 clients" -t 2 -c 64 -H "Authorization: Bearer $key" "$base/config/providers" > "$work/config.out" &
load=$!
sleep $((seconds / 2))
rss="$(grep VmRSS /proc/$pid/status | awk '{print $2, $3}')"
wait "$load"
cat "$work/config.out"
echo "== resident memory during that load: $rss"
measure "device/enroll, 16 clients" -t 2 -c 16 -s "$work/enroll.lua" "$base/device/enroll"
echo "== peak resident memory: $(grep VmHWM /proc/$pid/status | awk '{print $2, $3}')"
