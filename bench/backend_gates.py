#!/usr/bin/env python3
"""The backend's gates probed from outside, as a stranger and a clumsy client would meet them.

    bench/backend_gates.py [BUILD_DIR]

Starts vellumora-backend on loopback with a Google Drive token endpoint that accepts and never
answers (a tarpit), then reports: anonymous enrollments refused, enrollments with the API key
beyond the hourly share, /healthz answered behind silent connections, and /healthz latency
while provider calls hang.
"""
import json
import os
import re
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
BACKEND = os.path.join(BUILD, "bin", "vellumora-backend")
ANONYMOUS_ENROLLMENTS = 300
KEYED_ENROLLMENTS = 30
SILENT_CONNECTIONS = 270
HANGING_CALLS = 8


def tarpit():
    """A provider that takes connections and requests and never answers."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    held = []

    def accept():
        while True:
            connection, _ = listener.accept()
            held.append(connection)

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def start_backend(work, tarpit_port):
    subprocess.run([BACKEND, "init", "--dir", work + "/deployment", "--hostname", "127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL)
    path = work + "/deployment/backend.json"
    config = json.load(open(path))
    config["listen"]["port"] = 0
    drive = config["providers"]["googledrive"]
    drive.update(enabled=True, client_id="probe", client_secret="probe",
                 token_url="http://127.0.0.1:%d/token" % tarpit_port)
    json.dump(config, open(path, "w"), indent=2)
    log = open(work + "/log", "w+")
    process = subprocess.Popen([BACKEND, "serve", "--config", path], stderr=log)
    for _ in range(100):
        log.seek(0)
        found = re.search(r'"listening".*?"port":(\d+)', log.read())
        if found:
            return process, int(found.group(1)), config
        time.sleep(0.1)
    raise SystemExit("the backend did not start: see " + work + "/log")


class Client:
    def __init__(self, port, ca, certificate=None, key=None):
        self.port = port
        self.context = ssl.create_default_context(cafile=ca)
        if certificate:
            self.context.load_cert_chain(certificate, key)

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, body) of one request on its own connection; status 0 when it failed."""
        payload = json.dumps(body).encode() if body is not None else b""
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: %d\r\n" % (
            method, path, len(payload))
        if body is not None:
            head += "Content-Type: application/json\r\n"
        for name, value in (headers or {}).items():
            head += "%s: %s\r\n" % (name, value)
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as raw:
                with self.context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                    tls.sendall(head.encode() + b"\r\n" + payload)
                    answer = b""
                    while chunk := tls.recv(65536):
                        answer += chunk
        except (OSError, ssl.SSLError):
            return 0, b""
        status = int(answer.split(b" ", 2)[1]) if answer.startswith(b"HTTP/") else 0
        return status, answer.partition(b"\r\n\r\n")[2]


def enrollment_body(work):
    device = str(uuid.uuid4())
    key = "%s/%s.key" % (work, device)
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key], check=True)
    csr = subprocess.run(["openssl", "req", "-new", "-key", key, "-sha256", "-subj",
                          "/CN=Vellumora Desktop %s/O=Vellumora/OU=Desktop-desktop" % device,
                          "-addext", "subjectAltName=DNS:%s.devices.vellumora.app" % device],
                         check=True, capture_output=True, text=True).stdout
    return {"csr": csr, "device_id": device, "platform": "desktop", "device_model": "probe",
            "os_version": "Debian 12"}, key


def counted(statuses):
    return ", ".join("%s × %d" % (status or "no answer", statuses.count(status)) for status in sorted(set(statuses)))


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    work = tempfile.mkdtemp(prefix="backend-gates-")
    backend, port, config = start_backend(work, tarpit())
    api_key = open(work + "/deployment/api.key").read().strip()
    ca = work + "/deployment/ca.pem"
    anyone = Client(port, ca)
    try:
        body, _ = enrollment_body(work)
        began = time.monotonic()
        statuses = [anyone.request("POST", "/device/enroll", body)[0] for _ in range(ANONYMOUS_ENROLLMENTS)]
        print("anonymous enrollments (%d in %.1f s): %s" % (ANONYMOUS_ENROLLMENTS, time.monotonic() - began,
                                                             counted(statuses)))

        keyed = []
        certificate = None
        for _ in range(KEYED_ENROLLMENTS):
            body, device_key = enrollment_body(work)
            status, answer = anyone.request("POST", "/device/enroll", body, {"Authorization": "Bearer " + api_key})
            keyed.append(status)
            if status == 200 and certificate is None:
                certificate = (work + "/device.pem", device_key)
                open(certificate[0], "w").write(json.loads(answer)["certificate"])
        print("enrollments with the API key from one address (%d, share %d an hour): %s" % (
            KEYED_ENROLLMENTS, config["limits"]["enrollments_per_address_per_hour"], counted(keyed)))

        silent = []
        for _ in range(SILENT_CONNECTIONS):
            try:
                silent.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            except OSError:
                break
        times = []
        answered = 0
        for _ in range(20):
            began = time.monotonic()
            answered += anyone.request("GET", "/healthz", timeout=10)[0] == 200
            times.append(time.monotonic() - began)
        print("behind %d silent connections: /healthz answered %d of 20, median %.0f ms, slowest %.0f ms" % (
            len(silent), answered, statistics.median(times) * 1000, max(times) * 1000))
        for connection in silent:
            connection.close()

        device = Client(port, ca, *certificate)
        outcomes = []

        def hanging_call():
            began = time.monotonic()
            status, _ = device.request("POST", "/oauth/token/refresh/googledrive", {"refresh_token": "probe"}, timeout=60)
            outcomes.append((status, time.monotonic() - began))

        callers = [threading.Thread(target=hanging_call) for _ in range(HANGING_CALLS)]
        for caller in callers:
            caller.start()
        time.sleep(0.5)
        latencies = []
        failed = 0
        while any(caller.is_alive() for caller in callers):
            began = time.monotonic()
            failed += anyone.request("GET", "/healthz", timeout=30)[0] != 200
            latencies.append(time.monotonic() - began)
            time.sleep(0.05)
        for caller in callers:
            caller.join()
        print("while %d provider calls hang: /healthz %d requests, %d failed, p50 %.1f ms, p99 %.1f ms, max %.1f ms" % (
            HANGING_CALLS, len(latencies), failed, percentile(latencies, 0.5) * 1000, percentile(latencies, 0.99) * 1000,
            max(latencies) * 1000))
        print("  the provider calls: %s" % "; ".join("%d after %.1f s" % outcome for outcome in sorted(outcomes)))
    finally:
        backend.terminate()
        backend.wait()


if __name__ == "__main__":
    main()
