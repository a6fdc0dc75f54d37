"""Starts `abacor serve` on a free port for a test and talks JSON to it."""
import json
import socket
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

# Local requests never go through a proxy.
_OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Server:
    """`abacor serve --port 0 ARGS...`; without --token in args it runs with --no-token."""

    def __init__(self, cli, *args, token=False):
        self.cli, self.args = cli, list(args) + ([] if token else ["--no-token"])
        self.start()

    def start(self):
        self.proc = subprocess.Popen([self.cli, "serve", "--port", "0", *self.args], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        if "http://" not in line:
            self.proc.kill()
            raise RuntimeError("abacor serve did not start: " + line + self.proc.stdout.read())
        self.url = line.split()[2]
        parts = urllib.parse.urlsplit(self.url)
        self.base = f"{parts.scheme}://{parts.netloc}"
        self.host, self.port = parts.hostname, parts.port
        self.token = urllib.parse.parse_qs(parts.query).get("token", [None])[0]

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()

    def rss_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def request(self, method, path, body=None, raw=None, headers=None, auth=True):
        """(status, parsed JSON or text) of one request; body is sent as JSON, raw as bytes."""
        data = raw if raw is not None else (json.dumps(body).encode() if body is not None else b"")
        head = {"Content-Type": "application/json"}
        if self.token and auth:
            head["Authorization"] = "token " + self.token
        head.update(headers or {})
        req = urllib.request.Request(self.base + path, data=data, method=method, headers=head)
        try:
            with _OPENER.open(req, timeout=30) as resp:
                status, text, kind = resp.status, resp.read().decode(), resp.headers.get("Content-Type", "")
        except urllib.error.HTTPError as e:
            status, text, kind = e.code, e.read().decode(), e.headers.get("Content-Type", "")
        return status, (json.loads(text) if kind.startswith("application/json") and text else text)

    def session(self):
        status, body = self.request("POST", "/api/sessions", {})
        assert status == 200, body
        return body["session"]

    def connect(self):
        return socket.create_connection((self.host, self.port), timeout=30)

    def raw(self, data, timeout=30):
        """Sends bytes on a new connection and returns what comes back until the server closes it
        (or `timeout` passes): (status, text)."""
        with self.connect() as s:
            s.settimeout(timeout)
            s.sendall(data)
            reply = b""
            end = time.time() + timeout
            try:
                while time.time() < end:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
                    if b"\r\n\r\n" in reply and _complete(reply):
                        break
            except (socket.timeout, ConnectionResetError):
                pass
        text = reply.decode(errors="replace")
        status = int(text.split()[1]) if text.startswith("HTTP/1.1 ") else 0
        return status, text


def _complete(reply):
    head, _, body = reply.partition(b"\r\n\r\n")
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return len(body) >= int(line.split(b":")[1])
    return False
