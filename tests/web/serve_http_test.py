"""abacor serve over plain HTTP: the page files, the JSON API, its error codes and limits,
many clients at once, and every refusal: foreign Host names, cross-site and non-JSON requests
that change state, a missing token, oversized or slow requests, answers too large."""
import http.client
import json
import os
import socket
import sys
import tempfile
import threading
import time
import unittest

import serve_support

CLI = None
VIEW = {"first": 5450, "last": 5549, "plot": {"left": 0, "top": 0, "width": 800, "height": 400}}


class ServeHttpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = serve_support.Server(CLI)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def call(self, method, path, body=None, raw=None):
        return self.server.request(method, path, body, raw)

    def test_page_and_catalogue(self):
        status, page = self.call("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn("<canvas", page)
        for name in ("/app.js", "/app.css"):
            self.assertEqual(self.call("GET", name)[0], 200, name)
        status, cat = self.call("GET", "/api/catalogue")
        self.assertEqual(len(cat["tools"]), 58)
        first = cat["tools"][0]
        self.assertEqual((first["type"], first["name"], first["points"]), (1, "TARN_GRAPH_LINE_SEGMENT", 2))
        self.assertEqual(cat["groups"][:3], ["Lines", "Channels", "Fibonacci"])
        # Every tool has a group of the list, a readable name and a tooltip in words, no enumerator.
        labels = {t["label"] for t in cat["tools"]}
        self.assertEqual(len(labels), 58)
        for t in cat["tools"]:
            self.assertIn(t["group"], cat["groups"])
            self.assertNotIn("TARN", t["label"] + t["tip"])
            self.assertGreater(len(t["tip"].split()), 3, t)
        retracement = next(t for t in cat["tools"] if t["name"] == "TARN_GRAPH_COMPLEX_GOLDEN_SECTION")
        self.assertEqual((retracement["label"], retracement["group"]), ("Fibonacci retracement", "Fibonacci"))
        status, bars = self.call("GET", "/api/bars")
        self.assertEqual(bars["count"], 5550)
        self.assertEqual(bars["date"][0], "1985-01-02")
        self.assertEqual(bars["close"][0], 3.08)

    def test_the_standard_indicators_are_listed(self):
        status, reply = self.call("GET", "/api/indicators")
        self.assertEqual(status, 200)
        names = [i["name"] for i in reply["indicators"]]
        self.assertEqual(names[:4], ["MA", "EMA", "MACD", "KDJ"])
        macd = reply["indicators"][2]
        self.assertEqual([(p["name"], p["value"]) for p in macd["params"]], [("SHORT", 12), ("LONG", 26), ("MID", 9)])
        self.assertIn("DEA:EMA(DIF,MID);", macd["formula"])
        self.assertTrue(all(i["title"] and i["description"] for i in reply["indicators"]))

    def test_no_request_reaches_the_file_system(self):
        for path in ("/../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "/CMakeLists.txt",
                     "/api/../../etc/passwd", "/index.html/../../../etc/passwd"):
            status, body = self.call("GET", path)
            self.assertIn(status, (400, 404), path)
            self.assertNotIn("root:", str(body), path)

    def test_error_codes(self):
        sid = self.server.session()
        cases = [
            ("POST", f"/api/sessions/{sid}/render", None, b"{not json", 400, "not valid JSON"),
            ("POST", f"/api/sessions/{sid}/render", {"view": {"first": 9}}, None, 400, "view"),
            ("PUT", f"/api/sessions/{sid}/tools-file", None, b'{"tools": [{"type": 1, "points": [], "x": ' +
             b"[" * 100000 + b"]" * 100000 + b"}]}", 400, "nests deeper"),
            ("PUT", f"/api/sessions/{sid}/panes/0", {"formula": 12}, None, 400, "formula"),
            ("POST", f"/api/sessions/{sid}/tools", {"type": "no_such_tool"}, None, 400, "unknown tool type"),
            ("PUT", f"/api/sessions/{sid}/tools-file", {"tools": [{"type": 1}]}, None, 400, "entry 1"),
            ("POST", "/api/sessions/0123abcd/render", {"view": VIEW}, None, 404, "no session"),
            ("GET", f"/api/sessions/{sid}/tools/77", None, None, 404, "no tool 77"),
            ("POST", f"/api/sessions/{sid}/tools/77/click", {"view": VIEW, "x": 1, "y": 1}, None, 404, "no tool"),
            ("DELETE", f"/api/sessions/{sid}/panes/3", None, None, 404, "no pane 3"),
            ("GET", "/api/nothing", None, None, 404, "no such resource"),
            ("PUT", f"/api/sessions/{sid}/panes/0", {"formula": "X:" + "C+" * 9000 + "C;"}, None, 413, "at most"),
            ("POST", f"/api/sessions/{sid}/render", None, b" " * (300 * 1024), 413, "256 KiB"),
            ("PUT", f"/api/sessions/{sid}/panes/0", {"formula": "".join(f"A{i}:C+{i};" for i in range(65))}, None,
             413, "at most 64 outputs"),
            ("PUT", f"/api/sessions/{sid}/panes/0", {"formula": "X:MA(CLOSE,5)+;"}, None, 422, ""),
        ]
        for method, path, body, raw, code, text in cases:
            status, reply = self.call(method, path, body, raw)
            self.assertEqual(status, code, (method, path, reply))
            self.assertIsInstance(reply, dict, path)
            self.assertIn(text, reply["error"], path)
        status, reply = self.call("PUT", f"/api/sessions/{sid}/panes/0", {"formula": "X:MA(CLOSE,5)+;"})
        self.assertEqual(reply["compile"]["line"], 1)
        self.assertEqual(reply["compile"]["offset"], reply["compile"]["column"] - 1)

    def test_backtest_of_a_pane(self):
        sid = self.server.session()
        golden = "BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));"
        self.assertEqual(self.call("PUT", f"/api/sessions/{sid}/panes/0", {"formula": "M:MA(C,5);"})[0], 200)
        self.assertEqual(self.call("PUT", f"/api/sessions/{sid}/panes/1", {"formula": golden})[0], 200)
        path = f"/api/sessions/{sid}/panes/1/backtest"
        status, reply = self.call("POST", path, {"options": {"lot": 100, "fee-bps": 3, "walk_forward": True}})
        self.assertEqual(status, 200, reply)
        self.assertEqual((reply["first"], reply["last"], len(reply["equity"])), (0, 5549, 5550))
        self.assertTrue(reply["walkForward"])
        self.assertEqual(reply["equity"], reply["hindsightEquity"])  # no look-ahead: both ways agree
        stats = {row["key"]: row for row in reply["stats"]}
        self.assertEqual(stats["trades"]["value"], sum(1 for t in reply["trades"] if not t["open"]))
        self.assertEqual(stats["initial_capital"]["text"], "1000000.00")
        cases = [
            (path, {"options": {"lot": -1}}, 400, "lot takes a number above 0"),
            (path, {"options": {"lot": {"a": 1}}}, 400, "lot takes a number, a text or true/false"),
            (path, {"options": {"no_such": 1}}, 400, "no backtest option"),
            (path, {"options": {"fill": "x" * 100}}, 400, "fill takes"),
            (path, {"options": [1]}, 400, "options"),
            (path, [1], 400, "expected"),
            (f"/api/sessions/{sid}/panes/0/backtest", {}, 422, "no output named BUY or ENTERLONG"),
            (f"/api/sessions/{sid}/panes/5/backtest", {}, 404, "no pane 5"),
            ("/api/sessions/0123abcd/panes/1/backtest", {}, 404, "no session"),
        ]
        for where, body, code, text in cases:
            status, reply = self.call("POST", where, body)
            self.assertEqual(status, code, (body, reply))
            self.assertIn(text, reply["error"], body)

    def test_tool_count_limit(self):
        sid = self.server.session()
        limit = self.call("GET", f"/api/sessions/{sid}")[1]["limits"]["tools"]
        for _ in range(limit):
            self.assertEqual(self.call("POST", f"/api/sessions/{sid}/tools", {"type": 1})[0], 200)
        status, reply = self.call("POST", f"/api/sessions/{sid}/tools", {"type": 1})
        self.assertEqual(status, 413)
        file = {"tools": [{"type": 1, "points": [[1, 1], [2, 2]]}] * (limit + 1)}
        self.assertEqual(self.call("PUT", f"/api/sessions/{sid}/tools-file", file)[0], 413)

    def test_many_pages_at_once(self):
        shared = self.server.session()
        self.assertEqual(self.call("PUT", f"/api/sessions/{shared}/panes/0", {"formula": "M:MA(CLOSE,5);"})[0], 200)
        failures = []
        renders = {}

        def own_page(k):
            sid = self.server.session()
            n = 3 + k
            status, _ = self.call("PUT", f"/api/sessions/{sid}/panes/0",
                                  {"formula": "M:MA(CLOSE,N);", "params": [{"name": "N", "value": n}]})
            status2, reply = self.call("POST", f"/api/sessions/{sid}/render", {"view": VIEW})
            if status != 200 or status2 != 200:
                failures.append((status, status2))
                return
            renders[n] = reply["panes"][0]["outputs"][0]["values"]

        def shared_page(k):
            for _ in range(5):
                status, _ = self.call("POST", f"/api/sessions/{shared}/tools", {"type": 1, "view": VIEW})
                status2, _ = self.call("POST", f"/api/sessions/{shared}/render", {"view": VIEW})
                if status != 200 or status2 != 200:
                    failures.append((status, status2))

        threads = [threading.Thread(target=own_page, args=(k,)) for k in range(6)]
        threads += [threading.Thread(target=shared_page, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(self.call("GET", f"/api/sessions/{shared}")[1]["tools"], 20)
        closes = self.call("GET", "/api/bars")[1]["close"]
        for n, values in renders.items():
            for k, v in enumerate(values):
                bar = VIEW["first"] + k
                self.assertAlmostEqual(v, sum(closes[bar - n + 1: bar + 1]) / n, places=9)


class RefusalTest(unittest.TestCase):
    """What a hostile page or client gets."""

    @classmethod
    def setUpClass(cls):
        cls.server = serve_support.Server(CLI)

    @classmethod
    def tearDownClass(cls):
        print(f"\nabacor serve RSS after the floods: {cls.server.rss_kib()} KiB", file=sys.stderr)
        cls.server.close()

    def test_foreign_hosts_and_cross_site_changes_are_refused(self):
        s = self.server
        own = f"{s.host}:{s.port}"
        cases = [
            # (method, path, headers, body, status, message part)
            ("GET", "/api/bars", {"Host": f"evil.example:{s.port}"}, None, 403, "own address"),
            ("GET", "/api/bars", {"Host": f"127.0.0.1:{s.port + 1}"}, None, 403, "own address"),
            ("GET", "/", {"Host": "attacker.example"}, None, 403, "own address"),
            ("GET", "/api/bars", {"Host": f"localhost:{s.port}"}, None, 200, None),
            ("POST", "/api/sessions", {"Origin": "http://evil.example"}, {}, 403, "own page"),
            ("POST", "/api/sessions", {"Origin": "null"}, {}, 403, "own page"),
            ("POST", "/api/sessions", {"Sec-Fetch-Site": "cross-site"}, {}, 403, "own page"),
            ("POST", "/api/sessions", {"Content-Type": "text/plain"}, {}, 403, "application/json"),
            ("POST", "/api/sessions", {"Content-Type": "application/x-www-form-urlencoded"}, {}, 403, "application/json"),
            ("POST", "/api/sessions", {"Origin": f"http://{own}"}, {}, 200, None),
            ("POST", "/api/sessions", {"Content-Type": "application/json; charset=utf-8"}, {}, 200, None),
        ]
        for method, path, headers, body, code, text in cases:
            status, reply = s.request(method, path, body, headers=headers)
            self.assertEqual(status, code, (method, path, headers, reply))
            if text:
                self.assertIn(text, reply["error"], headers)
        sid = s.session()
        status, _ = s.request("DELETE", f"/api/sessions/{sid}", headers={"Origin": "http://evil.example"})
        self.assertEqual(status, 403)
        self.assertEqual(s.request("GET", f"/api/sessions/{sid}")[0], 200)  # still there

    def test_cross_site_posts_cannot_push_out_a_session(self):
        s = self.server
        mine = s.session()
        for _ in range(70):
            status, _ = s.request("POST", "/api/sessions", raw=b"{}", headers={"Content-Type": "text/plain",
                                                                                "Origin": "http://evil.example"})
            self.assertEqual(status, 403)
        self.assertEqual(s.request("GET", f"/api/sessions/{mine}")[0], 200)

    def test_session_ids_are_unpredictable(self):
        ids = [self.server.session() for _ in range(8)]
        self.assertEqual(len(set(ids)), 8)
        for i in ids:
            self.assertRegex(i, "^[0-9a-f]{32}$")
        # No two ids share their first or last 8 hex digits (as ids from a seeded counter would).
        self.assertEqual(len({i[:8] for i in ids}), 8)
        self.assertEqual(len({i[-8:] for i in ids}), 8)

    def test_oversized_and_malformed_requests(self):
        s = self.server
        host = f"Host: {s.host}:{s.port}\r\n".encode()
        big_head = b"GET /api/bars HTTP/1.1\r\n" + host + b"".join(
            b"X-Filler-%d: %s\r\n" % (i, b"a" * 1000) for i in range(40)) + b"\r\n"
        cases = [
            (big_head, 431, "16 KiB"),
            (b"GET /api/bars HTTP/1.1\r\n" + host + b"X: " + b"a" * 40000, 431, "16 KiB"),
            (b"POST /api/sessions HTTP/1.1\r\n" + host + b"Content-Type: application/json\r\n"
             b"Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411, "Content-Length"),
            (b"POST /api/sessions HTTP/1.1\r\n" + host + b"Content-Length: 12x\r\n\r\n", 400, "Content-Length"),
            (b"POST /api/sessions HTTP/1.1\r\n" + host + b"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
             400, "Content-Length"),
            (b"POST /api/sessions HTTP/1.1\r\n" + host + b"Content-Length: 999999999\r\n\r\n", 413, "256 KiB"),
        ]
        for data, code, text in cases:
            status, reply = s.raw(data)
            self.assertEqual(status, code, data[:80])
            self.assertIn(text, reply)
        # Many megabytes of headers are cut off at the limit, not kept.
        with s.connect() as c:
            c.sendall(b"GET /api/bars HTTP/1.1\r\n" + host)
            try:
                for _ in range(400):
                    c.sendall(b"X-Filler: " + b"b" * 100000 + b"\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
        self.assertLess(s.rss_kib(), 200 * 1024)

    def test_a_render_answer_is_bounded(self):
        s = self.server
        sid = s.session()
        formula = "".join(f"A{i}:C+{i};" for i in range(60))
        self.assertEqual(s.request("PUT", f"/api/sessions/{sid}/panes/0", {"formula": formula})[0], 200)
        view = {"first": 0, "last": 5549, "plot": {"left": 0, "top": 0, "width": 800, "height": 400}}
        status, reply = s.request("POST", f"/api/sessions/{sid}/render", {"view": view})
        self.assertEqual(status, 413)
        self.assertIn("show fewer bars or fewer outputs", reply["error"])
        view["first"] = 5400
        self.assertEqual(s.request("POST", f"/api/sessions/{sid}/render", {"view": view})[0], 200)

    def test_normal_requests_go_on_while_slow_and_idle_connections_are_open(self):
        s = self.server
        host = f"Host: {s.host}:{s.port}\r\n".encode()
        slow = [s.connect() for _ in range(50)]
        idle = [s.connect() for _ in range(10)]
        for c in slow:
            c.sendall(b"GET /api/bars HTTP/1.1\r\n")
        stop = threading.Event()

        def drip():  # one byte of a header every half second, as a slow client would
            while not stop.is_set():
                for c in slow:
                    try:
                        c.sendall(b"X")
                    except OSError:
                        pass
                stop.wait(0.5)

        dripper = threading.Thread(target=drip)
        dripper.start()
        try:
            started = time.time()
            for _ in range(5):
                status, reply = s.request("GET", "/api/catalogue")
                self.assertEqual(status, 200)
            self.assertLess(time.time() - started, 3.0)  # prompt, not after a timeout
            # Kept-alive requests on one connection.
            conn = http.client.HTTPConnection(s.host, s.port, timeout=10)
            for _ in range(20):
                conn.request("GET", "/api/catalogue")
                resp = conn.getresponse()
                self.assertEqual(resp.status, 200)
                resp.read()
            conn.close()
            # A request not read whole within its time is answered 408 and closed.
            slow[0].settimeout(15)
            reply = slow[0].recv(4096).decode()
            self.assertTrue(reply.startswith("HTTP/1.1 408"), reply)
        finally:
            stop.set()
            dripper.join()
            for c in slow + idle:
                c.close()


class TokenTest(unittest.TestCase):
    """A server started without --no-token: the page and the API need its token."""

    @classmethod
    def setUpClass(cls):
        cls.server = serve_support.Server(CLI, token=True)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_the_token_is_needed_and_kept_in_a_cookie(self):
        s = self.server
        self.assertRegex(s.token, "^[0-9a-f]{48}$")
        for path in ("/", "/api/bars", "/api/catalogue"):
            status, reply = s.request("GET", path, auth=False)
            self.assertEqual(status, 403, path)
            self.assertIn("token", reply["error"])
        self.assertEqual(s.request("GET", "/api/bars", headers={"Authorization": "token " + "0" * 48},
                                   auth=False)[0], 403)
        self.assertEqual(s.request("GET", "/api/bars")[0], 200)  # Authorization: token T
        # The start-up address sets the cookie and sends the browser on to the page without the token.
        conn = http.client.HTTPConnection(s.host, s.port, timeout=10)
        conn.request("GET", "/?token=" + s.token)
        resp = conn.getresponse()
        resp.read()
        self.assertEqual(resp.status, 303)
        self.assertEqual(resp.getheader("Location"), "/")
        cookie = resp.getheader("Set-Cookie")
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        conn.request("GET", "/api/bars", headers={"Cookie": cookie.split(";")[0]})
        resp = conn.getresponse()
        resp.read()
        self.assertEqual(resp.status, 200)
        conn.request("GET", "/api/bars", headers={"Cookie": cookie.split("=")[0] + "=" + "f" * 48})
        resp = conn.getresponse()
        resp.read()
        self.assertEqual(resp.status, 403)
        conn.close()


class WorkspaceAndExpiryTest(unittest.TestCase):
    def test_the_workspace_file_survives_a_restart(self):
        folder = tempfile.mkdtemp(prefix="abacor-ws-")
        path = os.path.join(folder, "workspace.json")
        server = serve_support.Server(CLI, "--workspace", path)
        try:
            self.assertEqual(server.request("GET", "/api/workspace")[1], {"workspace": None, "file": True})
            ws = {"version": 1, "panes": [{"formula": "M:MA(CLOSE,5);"}], "note": "\u5747\u7ebf"}
            self.assertEqual(server.request("PUT", "/api/workspace", {"workspace": ws})[0], 200)
            self.assertEqual(server.request("PUT", "/api/workspace", {"workspace": [1]})[0], 400)
            self.assertEqual(os.listdir(folder), ["workspace.json"])  # no temporary file left
            with open(path) as f:
                self.assertEqual(json.load(f), ws)
            server.close()
            server.start()
            self.assertEqual(server.request("GET", "/api/workspace")[1]["workspace"], ws)
        finally:
            server.close()
        plain = serve_support.Server(CLI, "--session-idle", "1")
        try:
            self.assertEqual(plain.request("GET", "/api/workspace")[1], {"workspace": None, "file": False})
            self.assertEqual(plain.request("PUT", "/api/workspace", {"workspace": {}})[0], 404)
            sid = plain.session()
            self.assertEqual(plain.request("GET", f"/api/sessions/{sid}")[0], 200)
            time.sleep(1.6)
            self.assertEqual(plain.request("GET", f"/api/sessions/{sid}")[0], 404)  # expired
        finally:
            plain.close()


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
