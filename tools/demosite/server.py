#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Demo community site for running and testing the panel without the internet.

Serves the community site (www.kelvore.example) and its forum
(bbs.kelvore.example) on 127.0.0.1, chosen by the Host header, and can be told
to fail per path. See README.md beside this file for the control API.
"""
import argparse
import base64
import binascii
import html
import json
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.cookies import CookieError, SimpleCookie
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from hostrules import COMMUNITY_HOSTS

HERE = os.path.dirname(os.path.abspath(__file__))
SITE_ROOT = os.path.join(HERE, "site")

SITE_HOST, FORUM_HOST = COMMUNITY_HOSTS
CONTROL_HOSTS = ("127.0.0.1", "localhost")
CONTROL_PREFIX = "/__control/"
# Where the site serves a test's own files (--extra), beside its bundled pages.
EXTRA_PREFIX = "/extra/"

# A page behind an HTTP login (Basic): any non-empty user name and password will do.
MEMBERS_PATH = "/test/members.htm"
MEMBERS_REALM = "Kelvore members"

USER_COOKIE = "kv_bbs_user"
USER_COOKIE_MAX_AGE = 30 * 24 * 3600
DEFAULT_SLOW_SECONDS = 5.0

MODES = ("404", "500", "slow", "reset", "refuse")

CONTENT_TYPES = {
    ".htm": "text/html; charset=utf-8",
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".png": "image/png",
    ".wsz": "application/octet-stream",
    ".zip": "application/octet-stream",
    # Programs and launchers, as a hostile page would send them.
    ".exe": "application/x-msdownload",
    ".desktop": "application/x-desktop",
    ".sh": "application/x-sh",
}
# Served as attachments, so the browser saves them whatever their name says.
ATTACHMENT_SUFFIXES = (".zip",)


class Failure:
    def __init__(self, mode, seconds=None):
        self.mode = mode
        self.seconds = seconds

    def describe(self):
        return self.mode if self.seconds is None else f"{self.mode}:{self.seconds:g}"


def parse_failure(mode, seconds=None):
    """Parses MODE or MODE:SECONDS; raises ValueError with a readable message."""
    if seconds in (None, "") and ":" in mode:
        mode, seconds = mode.split(":", 1)
    if mode not in MODES:
        raise ValueError(f"unknown mode {mode!r} (one of {', '.join(MODES)})")
    value = None
    if seconds not in (None, ""):
        value = float(seconds)
        if value < 0:
            raise ValueError("seconds must not be negative")
    if mode == "slow" and value is None:
        value = DEFAULT_SLOW_SECONDS
    return Failure(mode, value)


class State:
    """Failure table and request log, shared by all handler threads."""

    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.failures = {}
        self.requests = []
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def set_failure(self, path, failure):
        with self.lock:
            if failure is None:
                self.failures.pop(path, None)
            else:
                self.failures[path] = failure

    def reset(self):
        with self.lock:
            self.failures.clear()

    def failure_for(self, host, path):
        # Most specific first: host+path, then path on any host, then every path.
        with self.lock:
            for key in (host + path, path, "*"):
                failure = self.failures.get(key)
                if failure is not None and failure.mode != "refuse":
                    return failure
        return None

    def failure_table(self):
        with self.lock:
            return {key: f.describe() for key, f in self.failures.items()}

    def record(self, host, method, path, status, authorization=None):
        entry = {"host": host, "method": method, "path": path, "status": status}
        if authorization is not None:
            entry["authorization"] = authorization
        with self.lock:
            self.requests.append(entry)
            if self.log_file:
                self.log_file.write(json.dumps(entry, ensure_ascii=False) + "\n")
                self.log_file.flush()

    def close(self):
        with self.lock:
            if self.log_file:
                self.log_file.close()
                self.log_file = None

    def request_log(self):
        with self.lock:
            return list(self.requests)

    def clear_requests(self):
        with self.lock:
            self.requests.clear()


class Controller:
    """Owns the listening socket; every change to it happens on the main thread.

    Requests (from handler threads, timers and signal handlers) are queued and
    the main thread is woken through a pipe, which is safe from a signal handler.
    """

    def __init__(self, httpd):
        self.httpd = httpd
        self.commands = []
        self.wake_r, self.wake_w = os.pipe()
        os.set_blocking(self.wake_w, False)
        # A signal may land on any thread; this wakes the main one regardless.
        signal.set_wakeup_fd(self.wake_w)
        self.serving_thread = None
        self.listening = True
        self.resume_timer = None

    def post(self, command, *args):
        self.commands.append((command, args))
        try:
            os.write(self.wake_w, b"x")
        except OSError:
            pass

    def start(self, refuse=None):
        if refuse is not None:
            self._refuse(refuse)
        else:
            self._serve()

    def run(self):
        while True:
            select.select([self.wake_r], [], [])
            os.read(self.wake_r, 4096)
            while self.commands:
                command, args = self.commands.pop(0)
                if command == "stop":
                    self._stop_listening()
                    return
                if command == "refuse":
                    self._refuse(args[0])
                    if len(args) > 1:
                        args[1].set()
                elif command == "resume":
                    self._resume()

    def _serve(self):
        self.listening = True
        self.serving_thread = threading.Thread(target=self.httpd.serve_forever,
                                               kwargs={"poll_interval": 0.2}, daemon=True)
        self.serving_thread.start()

    def _stop_listening(self):
        if self.resume_timer:
            self.resume_timer.cancel()
            self.resume_timer = None
        if self.serving_thread:
            self.httpd.shutdown()
            self.serving_thread = None
        if self.listening:
            self.httpd.socket.close()
            self.listening = False

    def _refuse(self, failure):
        self._stop_listening()
        self.httpd.state.set_failure("*", failure)
        if failure.seconds:
            self.resume_timer = threading.Timer(failure.seconds, self.post, ("resume",))
            self.resume_timer.daemon = True
            self.resume_timer.start()

    def _resume(self):
        if self.resume_timer:
            self.resume_timer.cancel()
            self.resume_timer = None
        with self.httpd.state.lock:
            star = self.httpd.state.failures.get("*")
            if star is not None and star.mode == "refuse":
                del self.httpd.state.failures["*"]
        if self.listening:
            return
        self.httpd.socket = socket.socket(self.httpd.address_family, self.httpd.socket_type)
        self.httpd.server_bind()
        self.httpd.server_activate()
        self._serve()


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, state, extra=None):
        self.state = state
        self.controller = None
        self.extra = extra
        super().__init__(address, Handler)

    def server_bind(self):
        # HTTPServer.server_bind asks the resolver for our fully qualified name,
        # which can stall on machines without a working resolver.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        # A client that went away mid-response is normal here (resets, tests).
        exc = sys.exc_info()[1]
        if not isinstance(exc, (ConnectionError, BrokenPipeError, TimeoutError)):
            super().handle_error(request, client_address)


def read_template(name):
    with open(os.path.join(SITE_ROOT, "bbs", name), encoding="utf-8") as f:
        return f.read()


def fill(template, **values):
    for key, value in values.items():
        template = template.replace("{" + key + "}", value)
    return template


class Handler(BaseHTTPRequestHandler):
    server_version = "KelvoreDemo/1.0"
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def version_string(self):
        return self.server_version

    # -- entry points -------------------------------------------------------

    def do_GET(self):
        self.dispatch()

    def do_HEAD(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def dispatch(self):
        self.host = self.headers.get("Host", "").strip().lower()
        # Strip the port; keep IPv6 literals whole.
        if self.host.startswith("["):
            self.host = self.host[:self.host.find("]") + 1]
        elif ":" in self.host:
            self.host = self.host.rsplit(":", 1)[0]
        self.url = urllib.parse.urlsplit(self.path)
        route = self.url.path

        if self.host in CONTROL_HOSTS:
            if route.startswith(CONTROL_PREFIX):
                self.control(route[len(CONTROL_PREFIX):])
            else:
                self.send_page(HTTPStatus.NOT_FOUND, error_page(404))
            return

        failure = self.server.state.failure_for(self.host, route)
        if failure is not None:
            if failure.mode == "reset":
                self.record(0)
                self.reset_connection()
                return
            if failure.mode == "slow":
                time.sleep(failure.seconds)
            else:
                code = int(failure.mode)
                self.send_page(code, error_page(code))
                return

        if self.host == SITE_HOST and route == MEMBERS_PATH:
            self.members()
        elif self.host == SITE_HOST:
            self.site(route)
        elif self.host == FORUM_HOST:
            self.forum(route)
        else:
            self.send_page(HTTPStatus.NOT_FOUND, error_page(404))

    def record(self, status):
        # Requests to the control host stay out of the log they serve.
        if self.host not in CONTROL_HOSTS:
            self.server.state.record(self.host, self.command, self.path, status,
                                     self.headers.get("Authorization"))

    def reset_connection(self):
        # Linger 0 makes close() send RST instead of FIN: the client sees a reset.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.rfile.close()
        self.connection.close()

    # -- community site -----------------------------------------------------

    def site(self, route):
        if self.command not in ("GET", "HEAD"):
            self.send_page(HTTPStatus.METHOD_NOT_ALLOWED, error_page(405))
            return
        root = os.path.join(SITE_ROOT, "www")
        relative = urllib.parse.unquote(route).lstrip("/")
        if self.server.extra and route.startswith(EXTRA_PREFIX):
            root = os.path.realpath(self.server.extra)
            relative = urllib.parse.unquote(route[len(EXTRA_PREFIX):]).lstrip("/")
        target = os.path.realpath(os.path.join(root, relative))
        if target != root and not target.startswith(root + os.sep):
            self.send_page(HTTPStatus.NOT_FOUND, error_page(404))
            return
        if os.path.isdir(target):
            if not route.endswith("/"):
                self.redirect(route + "/")
                return
            target = os.path.join(target, "index.htm")
        suffix = os.path.splitext(target)[1].lower()
        if suffix not in CONTENT_TYPES or not os.path.isfile(target):
            self.send_page(HTTPStatus.NOT_FOUND, error_page(404))
            return
        with open(target, "rb") as f:
            body = f.read()
        headers = {}
        if suffix in ATTACHMENT_SUFFIXES:
            headers["Content-Disposition"] = f'attachment; filename="{os.path.basename(target)}"'
        self.send_body(HTTPStatus.OK, CONTENT_TYPES[suffix], body, headers)

    def members(self):
        user, password = basic_credentials(self.headers.get("Authorization", ""))
        if not user or not password:
            self.send_body(HTTPStatus.UNAUTHORIZED, CONTENT_TYPES[".htm"], error_page(401).encode("utf-8"),
                           {"WWW-Authenticate": f'Basic realm="{MEMBERS_REALM}"'})
            return
        self.send_page(HTTPStatus.OK, "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                                      "<title>会员专区 - Kelvore 皮肤社区</title>\n</head>\n<body>\n"
                                      f"<p id=\"greeting\">欢迎，{html.escape(user)}！</p>\n</body>\n</html>\n")

    # -- forum --------------------------------------------------------------

    def forum(self, route):
        if route == "/" and self.command in ("GET", "HEAD"):
            user = self.logged_in_user()
            if user:
                self.send_page(HTTPStatus.OK, self.member_page(user))
            else:
                self.send_page(HTTPStatus.OK, self.guest_page(""))
        elif route == "/login" and self.command == "POST":
            self.login()
        elif route == "/logout" and self.command in ("GET", "HEAD"):
            self.redirect("/", {"Set-Cookie": f"{USER_COOKIE}=; Max-Age=0; Path=/; HttpOnly"})
        elif route == "/style.css" and self.command in ("GET", "HEAD"):
            with open(os.path.join(SITE_ROOT, "bbs", "style.css"), "rb") as f:
                self.send_body(HTTPStatus.OK, CONTENT_TYPES[".css"], f.read())
        else:
            self.send_page(HTTPStatus.NOT_FOUND, error_page(404))

    def logged_in_user(self):
        cookie = SimpleCookie()
        try:
            cookie.load(self.headers.get("Cookie", ""))
        except CookieError:
            return ""
        morsel = cookie.get(USER_COOKIE)
        return urllib.parse.unquote(morsel.value) if morsel else ""

    def login(self):
        form = urllib.parse.parse_qs(self.read_body().decode("utf-8", "replace"))
        user = form.get("username", [""])[0].strip()
        password = form.get("password", [""])[0]
        if not user or not password:
            self.send_page(HTTPStatus.OK, self.guest_page("请输入用户名和密码。"))
            return
        value = urllib.parse.quote(user, safe="")
        self.redirect("/", {"Set-Cookie": f"{USER_COOKIE}={value}; Max-Age={USER_COOKIE_MAX_AGE}; "
                                          "Path=/; HttpOnly; SameSite=Lax"})

    def guest_page(self, error):
        return fill(read_template("guest.htm"), error=html.escape(error),
                    topics=read_template("topics.htm"))

    def member_page(self, user):
        return fill(read_template("member.htm"), name=html.escape(user),
                    topics=read_template("topics.htm"))

    # -- control API --------------------------------------------------------

    def control(self, action):
        state = self.server.state
        params = dict(urllib.parse.parse_qsl(self.url.query))
        if self.command == "POST":
            params.update(urllib.parse.parse_qsl(self.read_body().decode("utf-8", "replace")))
        after = None
        try:
            if action == "requests" and self.command == "GET":
                result = state.request_log()
            elif action == "fail" and self.command == "GET":
                result = state.failure_table()
            elif action == "fail" and self.command == "POST":
                path = params.get("path", "")
                mode = params.get("mode", "")
                if not (path == "*" or path.startswith("/") or "/" in path):
                    raise ValueError("path must be /PATH, HOST/PATH or *")
                if mode in ("", "ok", "none"):
                    state.set_failure(path, None)
                else:
                    failure = parse_failure(mode, params.get("seconds"))
                    if failure.mode == "refuse":
                        if path != "*":
                            raise ValueError("refuse applies to the whole server: use path=*")
                        after = ("refuse", failure)
                    else:
                        state.set_failure(path, failure)
                result = {"ok": True}
            elif action == "refuse" and self.command == "POST":
                after = ("refuse", parse_failure("refuse", params.get("seconds")))
                result = {"ok": True}
            elif action == "reset" and self.command == "POST":
                state.reset()
                result = {"ok": True}
            elif action == "clear" and self.command == "POST":
                state.clear_requests()
                result = {"ok": True}
            else:
                self.send_json(HTTPStatus.NOT_FOUND, {"error": "no such control action"})
                return
        except ValueError as e:
            self.send_json(HTTPStatus.BAD_REQUEST, {"error": str(e)})
            return
        if after:
            # Answer only once the listener is closed, so that the caller's next
            # connection is refused for sure. This connection is already accepted.
            done = threading.Event()
            self.server.controller.post(*after, done)
            done.wait(10)
        self.send_json(HTTPStatus.OK, result)

    # -- plumbing -----------------------------------------------------------

    def read_body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = 0
        return self.rfile.read(length) if length > 0 else b""

    def redirect(self, location, headers=None):
        headers = dict(headers or {})
        headers["Location"] = location
        self.send_body(HTTPStatus.SEE_OTHER, CONTENT_TYPES[".htm"], b"", headers)

    def send_page(self, code, text):
        self.send_body(code, CONTENT_TYPES[".htm"], text.encode("utf-8"))

    def send_json(self, code, value):
        self.send_body(code, "application/json; charset=utf-8",
                       json.dumps(value, ensure_ascii=False).encode("utf-8"))

    def send_body(self, code, content_type, body, headers=None):
        # Logged before the answer leaves, so a client that got its answer
        # always finds its request in the log.
        self.record(int(code))
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


def basic_credentials(header):
    """User name and password of an Authorization: Basic header; empty strings otherwise."""
    scheme, _, token = header.partition(" ")
    if scheme.lower() != "basic":
        return "", ""
    try:
        user, _, password = base64.b64decode(token.strip(), validate=True).decode("utf-8").partition(":")
    except (binascii.Error, UnicodeDecodeError):
        return "", ""
    return user, password


ERROR_TEXTS = {
    401: ("需要登录", "请先登录会员账号。"),
    404: ("找不到页面", "您要找的页面不存在，可能已经被移动或删除。"),
    405: ("不支持的请求", "这个页面不接受这种请求方式。"),
    500: ("服务器出错了", "服务器在处理请求时遇到问题，请稍后再试。"),
}


def error_page(code):
    heading, text = ERROR_TEXTS.get(code, ("请求失败", "请稍后再试。"))
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{code} {heading}</title>\n<link rel=\"icon\" href=\"data:,\">\n</head>\n"
            f"<body>\n<h1>{code} {heading}</h1>\n<p>{text}</p>\n</body>\n</html>\n")


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Demo community site on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--bind", default="127.0.0.1", help="loopback address to listen on")
    parser.add_argument("--port-file", help="also write the chosen port to this file")
    parser.add_argument("--log", help="append one JSON line per request to this file")
    parser.add_argument("--extra", metavar="DIR",
                        help=f"also serve the files of DIR on the site, below {EXTRA_PREFIX}")
    parser.add_argument("--fail", action="append", default=[], metavar="PATH=MODE",
                        help="fail requests for PATH (/path, host/path or *) with MODE: "
                             "404, 500, slow[:SECONDS], reset; *=refuse[:SECONDS] refuses "
                             "connections altogether")
    args = parser.parse_args(argv)
    if not args.bind.startswith("127."):
        parser.error("the demo site only listens on a loopback address (127.x.x.x)")
    failures = {}
    for item in args.fail:
        path, sep, mode = item.rpartition("=")
        try:
            if not sep or not path:
                raise ValueError("expected PATH=MODE")
            failure = parse_failure(mode)
            if failure.mode == "refuse" and path != "*":
                raise ValueError("refuse applies to the whole server: use *=refuse")
        except ValueError as e:
            parser.error(f"--fail {item}: {e}")
        failures[path] = failure
    return args, failures


def write_port_file(path, port):
    temporary = path + ".tmp"
    with open(temporary, "w") as f:
        f.write(f"{port}\n")
    os.replace(temporary, path)


def main(argv=None):
    args, failures = parse_args(sys.argv[1:] if argv is None else argv)
    state = State(args.log)
    refuse = None
    if "*" in failures and failures["*"].mode == "refuse":
        refuse = failures.pop("*")
    for path, failure in failures.items():
        state.set_failure(path, failure)

    httpd = DemoServer((args.bind, args.port), state, args.extra)
    controller = Controller(httpd)
    httpd.controller = controller
    port = httpd.server_address[1]

    signal.signal(signal.SIGTERM, lambda *_: controller.post("stop"))
    signal.signal(signal.SIGINT, lambda *_: controller.post("stop"))
    # Brings a refusing server back, since its control path is unreachable then.
    signal.signal(signal.SIGUSR1, lambda *_: controller.post("resume"))

    # Refusal is in place before anyone learns the port.
    controller.start(refuse)
    print(port, flush=True)
    if args.port_file:
        write_port_file(args.port_file, port)

    controller.run()
    httpd.server_close()
    state.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
