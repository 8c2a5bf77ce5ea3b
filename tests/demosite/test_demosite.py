#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The demo community site as the panel's tests use it, and the local error page.

Runs the real server as a child process on a free port of 127.0.0.1.
"""
import base64
import email
import email.policy
import http.client
import io
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zipfile
from html.parser import HTMLParser

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(ROOT, "tools", "demosite")
SERVER = os.path.join(DEMO, "server.py")
SKINS = os.path.join(DEMO, "site", "www", "softad", "skins")
ERROR_PAGE = os.path.join(ROOT, "assets", "kverror.mht")
# The bitmaps of a classic skin and the sizes the players crop them at (those of the skins
# Debian's Audacious ships), and the text files beside them.
CLASSIC_BITMAPS = {
    "main": (275, 116), "titlebar": (344, 87), "cbuttons": (136, 36), "shufrep": (92, 85),
    "playpaus": (42, 9), "monoster": (58, 24), "posbar": (307, 10), "volume": (68, 433),
    "balance": (68, 433), "text": (155, 18), "numbers": (99, 13), "eqmain": (275, 315),
    "eq_ex": (275, 82), "pledit": (280, 186),
}
CLASSIC_TEXTS = ("pledit.txt", "viscolor.txt", "region.txt")

SITE = "www.kelvore.example"
FORUM = "bbs.kelvore.example"
PRODUCT_TITLE = "kvvelmoria 桌面面板 - Kelvore 皮肤社区"


class DemoSite:
    """One server process; stopped by stop() or at the end of the test."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([sys.executable, SERVER, "--port", "0", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.strip().isdigit():
            self.proc.kill()
            raise AssertionError("server printed no port: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(line)

    def request(self, path, host=SITE, method="GET", body=None, headers=None, timeout=10):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            all_headers = {"Host": host}
            all_headers.update(headers or {})
            if isinstance(body, dict):
                body = urllib.parse.urlencode(body)
                all_headers["Content-Type"] = "application/x-www-form-urlencoded"
            conn.request(method, path, body=body, headers=all_headers)
            response = conn.getresponse()
            return response, response.read()
        finally:
            conn.close()

    def raw_get(self, path, host=SITE):
        """The bytes of the answer; a reset surfaces as ConnectionResetError,
        while a plain close (which http.client reports much the same) gives b""."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (path, host)).encode())
            chunks = []
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return b"".join(chunks)
                chunks.append(chunk)

    def control(self, action, method="POST", **params):
        response, body = self.request("/__control/" + action, host="127.0.0.1", method=method,
                                      body=params if method == "POST" else None)
        if response.status != 200:
            raise AssertionError("control %s: %d %s" % (action, response.status, body))
        return json.loads(body)

    def connectable(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=2).close()
            return True
        except ConnectionRefusedError:
            return False

    def wait_connectable(self, deadline_seconds=10):
        # A bounded wait for a state change, not a speed check.
        end = time.monotonic() + deadline_seconds
        while time.monotonic() < end:
            if self.connectable():
                return True
            time.sleep(0.05)
        return False

    def stop(self, sig=signal.SIGTERM):
        """Returns the exit code and whatever the server wrote besides its port."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            code = self.proc.wait(10)
            chatter = self.proc.stdout.read() + self.proc.stderr.read()
        finally:
            self.proc.stdout.close()
            self.proc.stderr.close()
        return code, chatter


class PageParser(HTMLParser):
    def __init__(self):
        super().__init__()
        self.title = None
        self.charset = None
        self.links = []
        self.ids = {}
        self._in_title = False
        self._current_id = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "title":
            self._in_title = True
            self.title = ""
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        for name in ("href", "src"):
            if name in attrs and tag in ("a", "link", "img", "script"):
                self.links.append((tag, attrs.get("rel"), attrs[name], attrs.get("target")))
        if "id" in attrs:
            self._current_id = attrs["id"]
            self.ids[attrs["id"]] = ""

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        self._current_id = None

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._current_id:
            self.ids[self._current_id] += data


def parse(body):
    parser = PageParser()
    parser.feed(body.decode("utf-8"))
    return parser


class SiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.log_dir = tempfile.TemporaryDirectory()
        cls.log_path = os.path.join(cls.log_dir.name, "requests.jsonl")
        cls.port_path = os.path.join(cls.log_dir.name, "port")
        cls.site = DemoSite("--log", cls.log_path, "--port-file", cls.port_path)

    @classmethod
    def tearDownClass(cls):
        code, chatter = cls.site.stop()
        cls.log_dir.cleanup()
        # Resets and dropped clients included, the server stays quiet.
        if (code, chatter) != (0, ""):
            raise AssertionError("server ended with %d: %s" % (code, chatter))

    def setUp(self):
        self.site.control("reset")
        self.site.control("clear")

    def test_port_file_matches_stdout(self):
        with open(self.port_path) as f:
            self.assertEqual(f.read().strip(), str(self.site.port))

    def test_routing_by_host(self):
        cases = [
            # host, path, status, title
            (SITE, "/", 200, "Kelvore 皮肤社区 - 首页"),
            (SITE, "/softinfo/kvvelmoria.htm", 200, PRODUCT_TITLE),
            (SITE, "/softad/softad_velmoria_index.htm", 200, "Velmoria 皮肤下载 - Kelvore 皮肤社区"),
            (SITE, "/test/popups.htm", 200, "弹出窗口测试 - Kelvore 皮肤社区"),
            (SITE, "/test/downloads.htm?link=hidden", 200, "自动下载测试 - Kelvore 皮肤社区"),
            (SITE, "/test/endless.htm", 200, "无尽脚本测试 - Kelvore 皮肤社区"),
            (SITE.upper() + ":80", "/softinfo/kvvelmoria.htm", 200, PRODUCT_TITLE),
            (FORUM, "/", 200, "Kelvore 论坛"),
            (FORUM, "/softinfo/kvvelmoria.htm", 404, None),
            (SITE, "/no/such/page.htm", 404, None),
            (SITE, "/../server.py", 404, None),
            (SITE, "/%2e%2e/server.py", 404, None),
            ("kelvore.example", "/", 404, None),
            ("www.other.example", "/softinfo/kvvelmoria.htm", 404, None),
            ("127.0.0.1", "/softinfo/kvvelmoria.htm", 404, None),
            ("", "/", 404, None),
        ]
        for host, path, status, title in cases:
            with self.subTest(host=host, path=path):
                response, body = self.site.request(path, host=host)
                self.assertEqual(response.status, status)
                self.assertTrue(response.getheader("Content-Type").startswith("text/html"))
                if title:
                    self.assertEqual(parse(body).title, title)
                else:
                    self.assertNotIn(b"kvvelmoria", body)

    def test_control_path_only_for_loopback_host(self):
        for host in (SITE, FORUM):
            with self.subTest(host=host):
                response, _ = self.site.request("/__control/requests", host=host)
                self.assertEqual(response.status, 404)
        response, body = self.site.request("/__control/requests", host="localhost")
        self.assertEqual(response.status, 200)
        # The two probes above went to the site, so they are in the log.
        self.assertEqual([e["path"] for e in json.loads(body)], ["/__control/requests"] * 2)

    def test_pages_are_titled_utf8_and_links_resolve(self):
        pages = ["/", "/softinfo/kvvelmoria.htm", "/softad/softad_velmoria_index.htm",
                 "/test/popups.htm", "/test/downloads.htm", "/test/endless.htm"]
        for page in pages:
            with self.subTest(page=page):
                response, body = self.site.request(page)
                self.assertEqual(response.getheader("Content-Type"), "text/html; charset=utf-8")
                parsed = parse(body)
                self.assertTrue(parsed.title)
                self.assertEqual(parsed.charset.lower(), "utf-8")
                for tag, rel, link, target in parsed.links:
                    url = urllib.parse.urlsplit(urllib.parse.urljoin("http://%s%s" % (SITE, page), link))
                    if url.scheme != "http" or url.hostname not in (SITE, FORUM) or target:
                        continue
                    linked, _ = self.site.request(url.path or "/", host=url.hostname)
                    self.assertEqual(linked.status, 200, link)

    def test_popup_page_offers_each_kind_of_new_window(self):
        _, body = self.site.request("/test/popups.htm")
        parsed = parse(body)
        blank = [(link, target) for tag, _, link, target in parsed.links if tag == "a"]
        self.assertIn(("http://www.example.com/kelvore/outside.htm", "_blank"), blank)
        self.assertIn(("file:///etc/hostname", "_blank"), blank)
        text = body.decode("utf-8")
        self.assertRegex(text, r"onclick=\"window\.open\('http://www\.example\.com/kelvore/clicked\.htm'\)\"")
        self.assertRegex(text, r"addEventListener\('load'[^<]*window\.open\('http://www\.example\.com/kelvore/unrequested\.htm'\)")

    def test_skin_files_are_served_byte_for_byte(self):
        names = sorted(os.listdir(SKINS))
        self.assertEqual(names, ["velmoria_amber.wsz", "velmoria_jade.wsz", "velmoria_moonblue.wsz",
                                 "velmoria_pack.zip"])
        _, index = self.site.request("/softad/softad_velmoria_index.htm")
        linked = {link for tag, _, link, _ in parse(index).links if tag == "a"}
        for name in names:
            with self.subTest(name=name):
                self.assertIn("skins/" + name, linked)
                response, body = self.site.request("/softad/skins/" + name)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Type"), "application/octet-stream")
                with open(os.path.join(SKINS, name), "rb") as f:
                    self.assertEqual(body, f.read())
                with zipfile.ZipFile(io.BytesIO(body)) as z:
                    self.assertIsNone(z.testzip())
                    self.assertTrue(z.namelist())
                disposition = response.getheader("Content-Disposition")
                if name.endswith(".zip"):
                    self.assertEqual(disposition, 'attachment; filename="%s"' % name)
                else:
                    self.assertIsNone(disposition)

    def test_skins_are_complete_classic_skins(self):
        with open(os.path.join(SKINS, "velmoria_pack.zip"), "rb") as f, zipfile.ZipFile(f) as pack:
            packed = {name: pack.read(name) for name in pack.namelist()}
        singles = sorted(n for n in os.listdir(SKINS) if n.endswith(".wsz"))
        self.assertEqual(sorted(packed), singles)
        folders, mains = [], set()
        for name in singles:
            with self.subTest(name=name), zipfile.ZipFile(os.path.join(SKINS, name)) as z:
                with open(os.path.join(SKINS, name), "rb") as f:
                    self.assertEqual(packed[name], f.read())
                entries = z.namelist()
                tops = {entry.split("/")[0] for entry in entries}
                prefix = tops.pop() + "/" if len(tops) == 1 and "/" in entries[0] else ""
                folders.append(prefix)
                files = {entry[len(prefix):].lower(): entry for entry in entries}
                self.assertTrue(all(entry.startswith(prefix) for entry in entries))
                for bitmap, size in CLASSIC_BITMAPS.items():
                    data = z.read(files[bitmap + ".bmp"])
                    self.assertEqual(data[:2], b"BM", bitmap)
                    width, height = struct.unpack_from("<ii", data, 18)
                    self.assertEqual((width, abs(height)), size, bitmap)
                for text in CLASSIC_TEXTS:
                    self.assertTrue(z.read(files[text]).strip(), text)
                self.assertIn("[Normal]", z.read(files["region.txt"]).decode("ascii"))
                self.assertEqual(len(z.read(files["viscolor.txt"]).decode("ascii").splitlines()), 24)
                mains.add(z.read(files["main.bmp"]))
        self.assertEqual(len(mains), len(singles), "each skin has a main window of its own")
        self.assertIn("", folders)
        self.assertTrue(any(folders), "one skin keeps its files in a folder")

    def test_program_files_are_served_as_programs(self):
        programs = os.path.join(DEMO, "site", "www", "test", "programs")
        for name, kind in (("setup.exe", "application/x-msdownload"),
                           ("skin-viewer.desktop", "application/x-desktop"),
                           ("install-skin.sh", "application/x-sh")):
            with self.subTest(name=name):
                response, body = self.site.request("/test/programs/" + name)
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Type"), kind)
                with open(os.path.join(programs, name), "rb") as f:
                    self.assertEqual(body, f.read())

    def test_skin_generator_reproduces_committed_files(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(DEMO, "make_skins.py"), "-o", out], check=True)
            for name in os.listdir(SKINS):
                with self.subTest(name=name), open(os.path.join(out, name), "rb") as a, \
                        open(os.path.join(SKINS, name), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_login_cookie_round_trip(self):
        name = "小明<b>&"
        response, _ = self.site.request("/login", host=FORUM, method="POST",
                                        body={"username": name, "password": "secret"})
        self.assertEqual(response.status, 303)
        self.assertEqual(response.getheader("Location"), "/")
        cookie = response.getheader("Set-Cookie")
        pair, *attributes = [part.strip() for part in cookie.split(";")]
        self.assertEqual(pair, "kv_bbs_user=" + urllib.parse.quote(name, safe=""))
        max_age = [a for a in attributes if a.startswith("Max-Age=")]
        self.assertEqual(len(max_age), 1)
        self.assertGreater(int(max_age[0].split("=")[1]), 7 * 24 * 3600)
        self.assertIn("Path=/", attributes)

        response, body = self.site.request("/", host=FORUM, headers={"Cookie": pair})
        parsed = parse(body)
        self.assertEqual(parsed.title, "Kelvore 论坛 - " + name)
        self.assertEqual(parsed.ids["greeting"], "欢迎回来，%s！" % name)
        self.assertIn(b"&lt;b&gt;&amp;", body)
        self.assertNotIn("login-form", parsed.ids)

        response, body = self.site.request("/", host=FORUM)
        self.assertIn("login-form", parse(body).ids)
        self.assertNotIn("greeting", parse(body).ids)

        response, _ = self.site.request("/logout", host=FORUM, headers={"Cookie": pair})
        self.assertEqual(response.status, 303)
        self.assertIn("Max-Age=0", response.getheader("Set-Cookie"))

    def test_login_needs_name_and_password(self):
        for form in ({"username": "", "password": "x"}, {"username": "小明", "password": ""}, {}):
            with self.subTest(form=form):
                response, body = self.site.request("/login", host=FORUM, method="POST", body=form)
                self.assertEqual(response.status, 200)
                self.assertIsNone(response.getheader("Set-Cookie"))
                self.assertEqual(parse(body).ids["login-error"], "请输入用户名和密码。")

    def test_failure_modes_per_path(self):
        product = "/softinfo/kvvelmoria.htm"
        cases = [
            # failure key, mode, host asked, expected status (None: reset)
            (product, "404", SITE, 404),
            (product, "500", SITE, 500),
            (SITE + product, "500", SITE, 500),
            (FORUM + product, "500", SITE, 200),
            ("/", "500", FORUM, 500),
            ("*", "500", SITE, 500),
            ("/other.htm", "500", SITE, 200),
            (product, "slow:0.2", SITE, 200),
            (product, "reset", SITE, None),
        ]
        for key, mode, host, status in cases:
            with self.subTest(key=key, mode=mode):
                self.site.control("reset")
                self.site.control("fail", path=key, mode=mode)
                path = product if key in ("*", "/other.htm") or key.endswith(product) else key
                if status is None:
                    with self.assertRaises(ConnectionResetError):
                        self.site.raw_get(path, host=host)
                    continue
                response, body = self.site.request(path, host=host)
                self.assertEqual(response.status, status)
                expected = PRODUCT_TITLE if path == product else "Kelvore 论坛"
                if status == 200:
                    self.assertEqual(parse(body).title, expected)
                else:
                    self.assertEqual(parse(body).title.split()[0], str(status))
        self.site.control("reset")
        self.assertEqual(self.site.control("fail", method="GET"), {})
        response, _ = self.site.request(product)
        self.assertEqual(response.status, 200)

    def test_slow_mode_holds_the_answer_back(self):
        self.site.control("fail", path="/", mode="slow", seconds="60")
        self.assertEqual(self.site.control("fail", method="GET"), {"/": "slow:60"})
        with self.assertRaises(TimeoutError):
            self.site.request("/", timeout=1)
        # Other paths are unaffected while that request waits.
        response, _ = self.site.request("/softinfo/kvvelmoria.htm", timeout=10)
        self.assertEqual(response.status, 200)

    def test_single_path_failure_can_be_lifted(self):
        self.site.control("fail", path="/a.htm", mode="404")
        self.site.control("fail", path="/b.htm", mode="500")
        self.site.control("fail", path="/a.htm", mode="ok")
        self.assertEqual(self.site.control("fail", method="GET"), {"/b.htm": "500"})

    def test_control_rejects_bad_requests(self):
        for params in ({"path": "/", "mode": "teapot"}, {"path": "/", "mode": "refuse"},
                       {"path": "relative", "mode": "500"}, {"path": "/", "mode": "slow", "seconds": "-1"}):
            with self.subTest(params=params):
                response, body = self.site.request("/__control/fail", host="127.0.0.1",
                                                   method="POST", body=params)
                self.assertEqual(response.status, 400)
                self.assertIn("error", json.loads(body))
        response, _ = self.site.request("/__control/nothing", host="127.0.0.1", method="POST")
        self.assertEqual(response.status, 404)
        self.assertEqual(self.site.control("fail", method="GET"), {})

    def test_request_log(self):
        self.site.request("/softinfo/kvvelmoria.htm?from=panel")
        self.site.request("/login", host=FORUM + ":8080", method="POST", body={"username": "a", "password": "b"})
        self.site.control("fail", path="/x.htm", mode="reset")
        with self.assertRaises(ConnectionResetError):
            self.site.raw_get("/x.htm")
        self.site.request("/", host="nowhere.example")
        expected = [
            {"host": SITE, "method": "GET", "path": "/softinfo/kvvelmoria.htm?from=panel", "status": 200},
            {"host": FORUM, "method": "POST", "path": "/login", "status": 303},
            {"host": SITE, "method": "GET", "path": "/x.htm", "status": 0},
            {"host": "nowhere.example", "method": "GET", "path": "/", "status": 404},
        ]
        # Control requests themselves are never logged.
        self.assertEqual(self.site.control("requests", method="GET"), expected)
        with open(self.log_path, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(lines[-len(expected):], expected)
        self.site.control("clear")
        self.assertEqual(self.site.control("requests", method="GET"), [])


class LifecycleTest(unittest.TestCase):
    def test_refuse_at_run_time_until_signal(self):
        site = DemoSite()
        try:
            self.assertEqual(site.control("refuse"), {"ok": True})
            self.assertFalse(site.connectable())
            site.proc.send_signal(signal.SIGUSR1)
            self.assertTrue(site.wait_connectable())
            response, _ = site.request("/softinfo/kvvelmoria.htm")
            self.assertEqual(response.status, 200)
            self.assertEqual(site.control("fail", method="GET"), {})
        finally:
            self.assertEqual(site.stop(), (0, ""))

    def test_refuse_for_a_while_through_fail(self):
        site = DemoSite()
        try:
            site.control("fail", path="*", mode="refuse", seconds="0.5")
            self.assertFalse(site.connectable())
            self.assertTrue(site.wait_connectable())
            self.assertEqual(site.request("/")[0].status, 200)
        finally:
            self.assertEqual(site.stop(), (0, ""))

    def test_refuse_from_the_command_line(self):
        site = DemoSite("--fail", "*=refuse", "--fail", "/softinfo/kvvelmoria.htm=500")
        try:
            self.assertFalse(site.connectable())
            site.proc.send_signal(signal.SIGUSR1)
            self.assertTrue(site.wait_connectable())
            self.assertEqual(site.request("/softinfo/kvvelmoria.htm")[0].status, 500)
        finally:
            self.assertEqual(site.stop(), (0, ""))

    def test_stops_cleanly_on_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                site = DemoSite("--fail", "/=slow:60")
                # Even with a request parked in a slow answer.
                conn = http.client.HTTPConnection("127.0.0.1", site.port, timeout=30)
                conn.request("GET", "/", headers={"Host": SITE})
                self.assertEqual(site.stop(sig), (0, ""))
                conn.close()

    def test_extra_folder_served_below_its_prefix_only(self):
        with tempfile.TemporaryDirectory() as work:
            extra = os.path.join(work, "extra")
            os.makedirs(extra)
            with open(os.path.join(extra, "a.wsz"), "wb") as f:
                f.write(b"PK\x05\x06" + bytes(18))
            with open(os.path.join(work, "outside.htm"), "w") as f:
                f.write("<title>outside</title>")
            site = DemoSite("--extra", extra)
            try:
                cases = [  # host, path, status
                    (SITE, "/extra/a.wsz", 200),
                    (SITE, "/extra/../outside.htm", 404),
                    (SITE, "/extra/%2e%2e/outside.htm", 404),
                    (SITE, "/a.wsz", 404),
                    (FORUM, "/extra/a.wsz", 404),
                ]
                for host, path, status in cases:
                    with self.subTest(host=host, path=path):
                        response, body = site.request(path, host=host)
                        self.assertEqual(response.status, status)
                        if status == 200:
                            self.assertEqual(body, b"PK\x05\x06" + bytes(18))
                        else:
                            self.assertNotIn(b"outside", body)
            finally:
                self.assertEqual(site.stop(), (0, ""))
            # Without the option the prefix is just a missing folder of the site's.
            site = DemoSite()
            try:
                self.assertEqual(site.request("/extra/a.wsz")[0].status, 404)
            finally:
                self.assertEqual(site.stop(), (0, ""))

    def test_bad_command_lines(self):
        for args in (["--fail", "/=teapot"], ["--fail", "/softinfo/kvvelmoria.htm=refuse"],
                     ["--fail", "nothing"], ["--bind", "0.0.0.0"]):
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, SERVER, "--port", "0", *args],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")

    def test_host_rules(self):
        script = os.path.join(DEMO, "hostrules.py")
        result = subprocess.run([sys.executable, script, "4321"], capture_output=True, text=True, check=True)
        self.assertEqual(result.stdout, '--host-resolver-rules="MAP www.kelvore.example 127.0.0.1:4321, '
                                        'MAP bbs.kelvore.example 127.0.0.1:4321"\n')
        result = subprocess.run([sys.executable, script, "4321", "--not-found", "nosuch.example"],
                                capture_output=True, text=True, check=True)
        self.assertTrue(result.stdout.endswith(', MAP nosuch.example ~NOTFOUND"\n'), result.stdout)
        for bad in ("80x", "0", "65536"):
            result = subprocess.run([sys.executable, script, bad], capture_output=True)
            self.assertNotEqual(result.returncode, 0, bad)


class ErrorPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ERROR_PAGE, "rb") as f:
            cls.raw = f.read()
        cls.message = email.message_from_bytes(cls.raw, policy=email.policy.compat32)

    def test_crlf_line_endings_only(self):
        self.assertTrue(self.raw.endswith(b"\r\n"))
        self.assertNotRegex(self.raw, rb"[^\r]\n")
        self.assertNotRegex(self.raw, rb"\r[^\n]")
        # Every part is 7-bit clean, so no line ending can hide in 8-bit text.
        self.assertTrue(self.raw.isascii())

    def test_multipart_structure(self):
        self.assertEqual(self.message.get_content_type(), "multipart/related")
        self.assertEqual(self.message.get_param("type"), "text/html")
        boundary = self.message.get_boundary()
        self.assertTrue(boundary)
        lines = self.raw.split(b"\r\n")
        delimiter = b"--" + boundary.encode()
        self.assertEqual(lines.count(delimiter), 2)
        self.assertEqual(lines.count(delimiter + b"--"), 1)
        self.assertEqual(lines[-2], delimiter + b"--")
        parts = self.message.get_payload()
        self.assertEqual([p.get_content_type() for p in parts], ["text/html", "image/png"])
        self.assertEqual(parts[0]["Content-Location"], self.message["Snapshot-Content-Location"])

    def test_html_part(self):
        html_part = self.message.get_payload()[0]
        self.assertIn(html_part["Content-Transfer-Encoding"].lower(), ("quoted-printable", "base64"))
        self.assertEqual(html_part.get_content_charset(), "utf-8")
        self.assertTrue(all(len(line) <= 76 for line in html_part.get_payload().split("\r\n")))
        text = html_part.get_payload(decode=True).decode("utf-8")
        parsed = PageParser()
        parsed.feed(text)
        self.assertEqual(parsed.title, "无法打开社区页面")
        self.assertEqual(parsed.charset, "utf-8")
        self.assertIn("产品页面", parsed.ids["heading"])
        self.assertIn("无法连接到社区网站", parsed.ids["what"])
        for hint in ("网络连接", "稍后再试", "左侧的按钮"):
            self.assertIn(hint, text)

    def test_image_part_is_referenced_and_valid(self):
        html_part, image = self.message.get_payload()
        self.assertEqual(image["Content-Transfer-Encoding"].lower(), "base64")
        data = base64.b64decode(image.get_payload(), validate=False)
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(data[12:16], b"IHDR")
        location = image["Content-Location"]
        self.assertTrue(location.startswith("http"))
        parsed = PageParser()
        parsed.feed(html_part.get_payload(decode=True).decode("utf-8"))
        self.assertIn(("img", None, location, None), parsed.links)

    def test_generator_reproduces_committed_file(self):
        with tempfile.TemporaryDirectory() as out:
            target = os.path.join(out, "kverror.mht")
            subprocess.run([sys.executable, os.path.join(ROOT, "assets", "make_error_page.py"), "-o", target],
                           check=True)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), self.raw)


if __name__ == "__main__":
    unittest.main(verbosity=2)
