#!/usr/bin/env python3
"""The README's nginx example, run: Debian's nginx in front of two kirune-serve on loopback. Thirty pupils
from thirty addresses ask at once and every one gets the PDF (each its own per-client limit, through
X-Forwarded-For); with the printing tests' spooler (KIRUNE_CUPS_DIR), a print on a slow printer is
answered at once and followed through nginx to its end, printed once; then one server is killed with
SIGKILL while four clients download, and every GET is answered in full with the right bytes.

The configuration is read from the README itself (the block after "With nginx, for example"), with the
two machines' addresses and port 80 replaced by loopback ones, so the example and the test cannot drift.

Usage: nginx_test.py KIRUNE_SERVE README.md
"""
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

serve, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
CLIENTS, PER_CLIENT = 4, 60
KILL_AFTER = 40  # answers received before one server is killed
PATHS = ["/sheets.pdf?preset=BitBtn13&sheets=3&answers=1&seed=5", "/api/presets", "/healthz",
         "/sheets.pdf?preset=BitBtn108&sheets=2&seed=9", "/"]

nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
if not nginx:
    sys.exit("nginx missing: run scripts/setup")

text = open(readme, encoding="utf-8").read()
block = re.search(r"With nginx, for example[^\n]*\n(?:[^\n]+\n)*\n((?:    [^\n]*\n|\n)+)", text)
if not block:
    sys.exit("no nginx example in the README")
example = "\n".join(line[4:] for line in block.group(1).splitlines())
for needed in ("10.0.0.11:8080", "10.0.0.12:8080", "listen 80;", "X-Forwarded-For", "proxy_read_timeout"):
    if needed not in example:
        sys.exit(f"the README's nginx example has no {needed!r}:\n{example}")


cups = os.environ.get("KIRUNE_CUPS_DIR")
cups_env = {"CUPS_SERVER": f"{cups}/cups.sock"} if cups else {}
PUPILS = 30


def lp(*args):
    subprocess.run(list(args), check=True, env={**os.environ, **cups_env}, stdout=subprocess.DEVNULL)


def start_server(log):
    printing = ["--printer", "kirune-slow"] if cups else []
    child = subprocess.Popen([serve, "--listen", "127.0.0.1:0", "--workers", "1", "--trusted-proxy", "127.0.0.1"]
                             + printing, stdout=subprocess.PIPE, stderr=open(log, "w"), text=True,
                             env={**os.environ, **cups_env, "QT_QPA_PLATFORM": "offscreen"})
    line = child.stdout.readline()
    port = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not port:
        child.kill()
        sys.exit(f"kirune-serve did not start: {line}")
    return child, f"127.0.0.1:{port.group(1)}"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(conn, path):
    conn.request("GET", path)
    res = conn.getresponse()
    return res.status, res.read()


work = tempfile.mkdtemp(prefix="kirune-nginx-")
os.chmod(work, 0o755)  # nginx's workers run as nobody when the test runs as root
children = []
if cups:
    # Two seconds a sheet: a print that outlasts many requests.
    lp("lpadmin", "-p", "kirune-slow", "-E", "-v", "kirune-slow:/2", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd")
try:
    a, addr_a = start_server(f"{work}/a.log")
    b, addr_b = start_server(f"{work}/b.log")
    children += [a, b]
    proxy_port = free_port()
    for d in ("body", "proxy", "fastcgi", "uwsgi", "scgi"):
        os.mkdir(os.path.join(work, d))
        os.chmod(os.path.join(work, d), 0o777)
    site = (example.replace("10.0.0.11:8080", addr_a).replace("10.0.0.12:8080", addr_b)
            .replace("listen 80;", f"listen 127.0.0.1:{proxy_port};"))
    conf = os.path.join(work, "nginx.conf")
    open(conf, "w").write(f"""
daemon off;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log info;
events {{ worker_connections 256; }}
http {{
    log_format kirune '$status $upstream_addr $upstream_status $request_uri';
    access_log {work}/access.log kirune;
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
{site}
}}
""")
    proxy = subprocess.Popen([nginx, "-p", work, "-e", f"{work}/error.log", "-c", conf])
    children.append(proxy)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", proxy_port), timeout=1).close()
            break
        except OSError:
            if proxy.poll() is not None:
                sys.exit(f"nginx ended: {open(f'{work}/error.log').read()}")
            time.sleep(0.1)

    # What each address must give, straight from one server.
    direct = http.client.HTTPConnection(addr_b, timeout=30)
    expected = {}
    for path in PATHS:
        status, body = get(direct, path)
        assert status == 200, (path, status)
        expected[path] = body
    direct.close()

    # Thirty pupils, each from an address of its own, at once: more than --per-client from one address.
    pupil_path = PATHS[0]
    results = [None] * PUPILS
    start_together = threading.Barrier(PUPILS)

    def pupil(n):
        conn = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=120,
                                          source_address=(f"127.0.0.{10 + n}", 0))
        start_together.wait()
        try:
            results[n] = get(conn, pupil_path)
        except (OSError, http.client.HTTPException) as e:
            results[n] = (repr(e), b"")
        conn.close()

    pupils = [threading.Thread(target=pupil, args=(n,)) for n in range(PUPILS)]
    for t in pupils:
        t.start()
    for t in pupils:
        t.join(timeout=180)
    refused = [(n, r[0]) for n, r in enumerate(results) if r is None or r[0] != 200 or r[1] != expected[pupil_path]]
    assert not refused, f"{len(refused)} of {PUPILS} pupils without their PDF: {refused[:5]}"
    logged = set(re.findall(r"Z (127\.0\.0\.\d+) GET /sheets", open(f"{work}/a.log").read() + open(f"{work}/b.log").read()))
    assert len(logged) >= PUPILS, f"the servers logged {len(logged)} clients, not each pupil: {sorted(logged)[:5]}"
    print(f"{PUPILS} pupils from {PUPILS} addresses through nginx: every PDF served")

    if cups:
        # A print through nginx, as the page sends it: answered as soon as the first sheet is with the
        # spooler, and its status asked through nginx until it is final.
        page = {"Origin": f"http://127.0.0.1:{proxy_port}", "X-Kirune-Page": "1", "X-Kirune-Print-Key": "nginx-1",
                "Content-Type": "application/x-www-form-urlencoded"}
        conn = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=120)
        began = time.monotonic()
        conn.request("POST", "/print", body="preset=BitBtn13&sheets=3", headers=page)
        res = conn.getresponse()
        accepted = json.loads(res.read())
        assert res.status == 202, (res.status, accepted)
        print(f"print answered {res.status} in {time.monotonic() - began:.1f} s: {accepted['message']}")
        status = accepted
        while not status["final"] and time.monotonic() - began < 150:
            time.sleep(0.5)
            conn.request("GET", f"/print/status?id={accepted['id']}")
            res = conn.getresponse()
            status = json.loads(res.read())
            assert res.status == 200, (res.status, status)
        conn.close()
        assert status["state"] == "printed" and status["printed"] == 3, status
        jobs = subprocess.run(["lpstat", "-W", "all", "-o", "kirune-slow"], env={**os.environ, **cups_env},
                              capture_output=True, text=True).stdout.splitlines()
        assert len(jobs) == 3, f"{len(jobs)} jobs for 3 sheets: {jobs}"
        print(f"print followed through nginx to its end in {time.monotonic() - began:.1f} s: {status['message']}")

    # The lines so far, once nginx has written the last of them.
    time.sleep(0.5)
    mark = len(open(f"{work}/access.log").read().splitlines())

    done = 0
    lock = threading.Lock()
    killed = threading.Event()
    failures = []

    def client(n):
        global done
        conn = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=60)
        for i in range(PER_CLIENT):
            path = PATHS[(n + i) % len(PATHS)]
            try:
                status, body = get(conn, path)
            except (OSError, http.client.HTTPException) as e:
                failures.append(f"{path}: {e!r}")
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=60)
                continue
            if status != 200 or body != expected[path]:
                failures.append(f"{path}: {status}, {len(body)} bytes")
            with lock:
                done += 1
                if done == KILL_AFTER:
                    a.send_signal(signal.SIGKILL)
                    killed.set()
        conn.close()

    threads = [threading.Thread(target=client, args=(n,)) for n in range(CLIENTS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=120)
    assert not any(t.is_alive() for t in threads), "clients still waiting after 120 s"
    assert killed.is_set()
    a.wait(timeout=10)
    # nginx writes a request's log line after the client already has the last byte; a graceful stop
    # writes every line still owed, so the count below cannot race the last answers.
    proxy.send_signal(signal.SIGQUIT)
    proxy.wait(timeout=30)

    log = open(f"{work}/access.log").read().splitlines()[mark:]
    served_by = [line.split()[1] for line in log]
    errors = open(f"{work}/error.log").read()
    cut = [line for line in errors.splitlines() if addr_a in line and "[error]" in line]
    print(f"{len(log)} requests through nginx: {served_by.count(addr_a)} by the killed server, "
          f"{sum(addr_b in s for s in served_by)} by the other; {len(cut)} upstream errors at the killed one")
    for line in cut[:3]:
        print("  " + line[line.find("[error]"):][:160])
    assert not failures, f"{len(failures)} GETs lost: {failures[:5]}"
    assert len(log) == CLIENTS * PER_CLIENT, len(log)
    assert served_by[:KILL_AFTER].count(addr_a) > 0, "the killed server had no share of the load"
    assert cut, "nginx never met the killed server, so nothing was failed over"
    print("nginx: ok")
finally:
    for child in children:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
    if cups:
        lp("lpadmin", "-x", "kirune-slow")
    shutil.rmtree(work, ignore_errors=True)
