#!/usr/bin/env python3
"""A scriptable HTTP fixture server for the network tests.

It speaks through raw sockets, so a test decides every byte a client receives: status lines or none
(HTTP/0.9), odd headers, silence, slow drips, endless bodies, a connection that is never closed, a reset.
It listens only on loopback addresses, on ephemeral ports, and tells the test where once it is ready:

    READY {"a": {"host": "127.0.0.1", "port": 41001}, "b": {"host": "127.0.0.2", "port": 41002}, ...}

Listeners (more can be added in the script):
    a        127.0.0.1, HTTP: answers by route
    b        127.0.0.2, HTTP: a second host
    proxy    127.0.0.1, a proxy: answers by route, else forwards absolute-form requests (see "hosts")
    refused  127.0.0.1, bound but not listening: every connection attempt is refused
    stalled  127.0.0.1, never accepts and never answers a connection attempt (a host that is not there)

Every request's raw bytes (up to the end of its header) are written to LOGDIR/<listener>/<nnnn>.req before
the answer starts, numbered from 0001 in the order the requests completed.

The script (JSON, from --script FILE or --script-json TEXT, and replaceable on stdin):
    {
      "listeners": {"c": {"host": "127.0.0.3", "mode": "http"},
                    "sink": {"host": "127.0.0.1", "mode": "raw", "read": false, "actions": ["hold"]}},
      "routes": [
        {"listener": "a", "target": "/ok.html", "method": "GET",
         "actions": [{"send": "HTTP/1.0 200 OK\\r\\nContent-Type: text/html\\r\\n\\r\\n<html></html>"}]},
        {"prefix": "/slow/", "actions": [{"drip": "HTTP/1.0 200 OK\\r\\n\\r\\nabc", "chunk": 1,
                                          "interval": 0.2}]},
        {"target": "http://news.invalid/tessnews.txt", "listener": "proxy", "actions": [...]}
      ],
      "hosts": {"news.invalid": "a", "other.invalid": "127.0.0.2:8080"}
    }
Modes: "http" (read the request, answer by the first matching route, 404 when none), "proxy" (like http,
then forward), "raw" (run the listener's own actions at once; "read": true reads and logs the request
first; false never reads, so with "idle" a client's sends soon block; "rcvbuf": BYTES makes the
listener's receive buffer small), "refuse", "stall".
A route matches on listener ("*" or absent: any), exact "target" or "prefix" of the request target as sent
(an absolute URL through a proxy), and optional "method".
Actions, in order; after the last one the server closes gracefully unless an action said otherwise:
    {"send": TEXT}                        bytes (each character one byte, so "\\u00e9" is 0xE9)
    {"repeat": TEXT, "count": N}          TEXT N times
    {"drip": TEXT, "chunk": N, "interval": S}
    {"sleep": S}
    {"endless": TEXT, "interval": S, "limit": BYTES}   until the client goes (or BYTES are sent)
    {"response": CODE, "reason": TEXT, "headers": [[NAME, VALUE], ...], "body": TEXT,
     "version": "HTTP/1.0", "length": true}            a whole answer, Content-Length when "length"
    "hold"      keep the connection open until the client closes it (reading and dropping its bytes)
    {"idle": S} or "idle"   keep it open S seconds (or for good) without reading a byte
    "close"     close now (gracefully: FIN, then wait for the client's close)
    "reset"     close with a reset (RST)
Commands on stdin, one a line, each answered "OK" (or "ERR <why>") on stdout:
    routes <JSON list>      replace the routes
    hosts <JSON object>     replace the proxy's host table
    quit                    stop (end of stdin also stops)
"""

import argparse
import ipaddress
import json
import os
import socket
import struct
import sys
import threading
import time

DEFAULT_LISTENERS = {
    "a": {"host": "127.0.0.1", "mode": "http"},
    "b": {"host": "127.0.0.2", "mode": "http"},
    "proxy": {"host": "127.0.0.1", "mode": "proxy"},
    "refused": {"host": "127.0.0.1", "mode": "refuse"},
    "stalled": {"host": "127.0.0.1", "mode": "stall"},
}

MAX_HEAD = 65536
HEAD_TIMEOUT = 30.0
CLOSE_TIMEOUT = 5.0

NOT_FOUND = (b"HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n"
             b"No route for this request\r\n")
BAD_GATEWAY = (b"HTTP/1.0 502 Bad Gateway\r\nContent-Type: text/plain\r\n\r\n"
               b"The fixture proxy cannot reach that host\r\n")


class ClientGone(Exception):
    pass


def to_bytes(text):
    return text.encode("latin-1")


def is_loopback(host):
    try:
        return ipaddress.ip_address(host) in ipaddress.ip_network("127.0.0.0/8")
    except ValueError:
        return False


class Server:
    def __init__(self, script, log_dir):
        self.lock = threading.Lock()
        self.log_dir = log_dir
        self.routes = list(script.get("routes", []))
        self.hosts = {k.lower(): v for k, v in script.get("hosts", {}).items()}
        self.listeners = dict(DEFAULT_LISTENERS)
        self.listeners.update(script.get("listeners", {}))
        self.ports = {}
        self.sequence = {}
        self.sockets = []
        self.fillers = []

    # ---- start-up -------------------------------------------------------------------------------
    def start(self):
        for name, setup in self.listeners.items():
            host = setup.get("host", "127.0.0.1")
            if not is_loopback(host):
                raise SystemExit("listener %s: %s is not a loopback address" % (name, host))
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.bind((host, int(setup.get("port", 0))))
            self.ports[name] = {"host": host, "port": sock.getsockname()[1]}
            self.sockets.append(sock)
            mode = setup.get("mode", "http")
            if mode == "refuse":
                continue  # bound, never listening: connects are refused, and nobody else gets the port
            if mode == "stall":
                # A zero backlog filled by one connection of our own: later connection attempts get no
                # answer at all, so they wait until the client gives up.
                sock.listen(0)
                self.fillers.append(socket.create_connection((host, self.ports[name]["port"])))
                continue
            sock.listen(64)
            if "rcvbuf" in setup:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(setup["rcvbuf"]))
            if self.log_dir:
                os.makedirs(os.path.join(self.log_dir, name), exist_ok=True)
            threading.Thread(target=self.accept_loop, args=(name, setup, sock), daemon=True).start()

    def accept_loop(self, name, setup, listener):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(name, setup, conn), daemon=True).start()

    # ---- one connection -------------------------------------------------------------------------
    def serve(self, name, setup, conn):
        try:
            mode = setup.get("mode", "http")
            if mode == "raw":
                if setup.get("read", False):
                    head = self.read_head(conn)
                    self.log(name, head)
                self.run(conn, setup.get("actions", []))
                return
            head = self.read_head(conn)
            if not head:
                self.graceful_close(conn)
                return
            self.log(name, head)
            method, target = request_line(head)
            route = self.find_route(name, method, target)
            if route is not None:
                self.run(conn, route.get("actions", []))
            elif mode == "proxy":
                self.forward(conn, head, target)
            else:
                self.run(conn, [{"send": NOT_FOUND.decode("latin-1")}])
        except ClientGone:
            close_quietly(conn)
        except OSError:
            close_quietly(conn)

    def read_head(self, conn):
        conn.settimeout(HEAD_TIMEOUT)
        data = b""
        while b"\r\n\r\n" not in data and b"\n\n" not in data and len(data) < MAX_HEAD:
            try:
                chunk = conn.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            data += chunk
        conn.settimeout(None)
        return data

    def log(self, name, data):
        if not self.log_dir:
            return
        with self.lock:
            number = self.sequence.get(name, 0) + 1
            self.sequence[name] = number
            folder = os.path.join(self.log_dir, name)
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, "%04d.req" % number)
            with open(path + ".part", "wb") as out:
                out.write(data)
            os.replace(path + ".part", path)

    def find_route(self, name, method, target):
        with self.lock:
            routes = list(self.routes)
        for route in routes:
            if route.get("listener", "*") not in ("*", name):
                continue
            if "method" in route and route["method"] != method:
                continue
            if "target" in route and route["target"] != target:
                continue
            if "prefix" in route and not target.startswith(route["prefix"]):
                continue
            return route
        return None

    # ---- actions --------------------------------------------------------------------------------
    def run(self, conn, actions):
        for action in actions:
            if isinstance(action, str):
                action = {action: True}
            if "send" in action:
                send_all(conn, to_bytes(action["send"]))
            elif "repeat" in action:
                block = to_bytes(action["repeat"])
                for _ in range(int(action.get("count", 1))):
                    send_all(conn, block)
            elif "drip" in action:
                data = to_bytes(action["drip"])
                chunk = max(1, int(action.get("chunk", 1)))
                interval = float(action.get("interval", 0.05))
                for i in range(0, len(data), chunk):
                    if i:
                        time.sleep(interval)
                    send_all(conn, data[i:i + chunk])
            elif "sleep" in action:
                time.sleep(float(action["sleep"]))
            elif "endless" in action:
                self.endless(conn, action)
            elif "response" in action:
                send_all(conn, build_response(action))
            elif "hold" in action:
                drain_until_closed(conn, None)
                close_quietly(conn)
                return
            elif "idle" in action:
                seconds = action["idle"]
                time.sleep(1e9 if seconds is True else float(seconds))
            elif "close" in action:
                break
            elif "reset" in action:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                return
            else:
                raise SystemExit("unknown action %r" % (action,))
        self.graceful_close(conn)

    def endless(self, conn, action):
        unit = to_bytes(action["endless"]) or b"x"
        block = unit * max(1, 16384 // len(unit))
        interval = float(action.get("interval", 0))
        limit = action.get("limit")
        sent = 0
        while limit is None or sent < int(limit):
            piece = block if limit is None else block[:int(limit) - sent]
            send_all(conn, piece)
            sent += len(piece)
            if interval:
                time.sleep(interval)

    def graceful_close(self, conn):
        # FIN first, then wait for the client's own close: closing with unread request bytes in the
        # buffer would turn the FIN into a reset and could cost the client the end of the answer.
        try:
            conn.shutdown(socket.SHUT_WR)
            drain_until_closed(conn, CLOSE_TIMEOUT)
        except OSError:
            pass
        close_quietly(conn)

    # ---- the proxy ------------------------------------------------------------------------------
    def forward(self, conn, head, target):
        upstream = self.upstream_for(target)
        if upstream is None:
            self.run(conn, [{"send": BAD_GATEWAY.decode("latin-1")}])
            return
        address, path = upstream
        lines = head.split(b"\r\n")
        first = lines[0].split(b" ")
        first[1] = path.encode("latin-1")
        kept = [b" ".join(first)]
        for line in lines[1:]:
            if line.lower().startswith((b"proxy-connection:", b"proxy-authorization:")):
                continue
            kept.append(line)
        try:
            out = socket.create_connection(address, timeout=HEAD_TIMEOUT)
        except OSError:
            self.run(conn, [{"send": BAD_GATEWAY.decode("latin-1")}])
            return
        with out:
            send_all(out, b"\r\n".join(kept))
            out.settimeout(None)
            while True:
                data = out.recv(65536)
                if not data:
                    break
                send_all(conn, data)
        self.graceful_close(conn)

    def upstream_for(self, target):
        if not target.lower().startswith("http://"):
            return None
        rest = target[7:]
        slash = rest.find("/")
        authority, path = (rest, "/") if slash < 0 else (rest[:slash], rest[slash:])
        host, _, port = authority.partition(":")
        with self.lock:
            mapped = self.hosts.get(host.lower())
        if mapped is not None:
            if mapped in self.ports:
                entry = self.ports[mapped]
                return (entry["host"], entry["port"]), path
            host, _, port = mapped.partition(":")
        if not is_loopback(host):
            return None  # never leaves the machine
        try:
            return (host, int(port or "80")), path
        except ValueError:
            return None

    # ---- control --------------------------------------------------------------------------------
    def command(self, line):
        verb, _, argument = line.strip().partition(" ")
        if verb == "routes":
            routes = json.loads(argument)
            if not isinstance(routes, list):
                raise ValueError("routes must be a list")
            with self.lock:
                self.routes = routes
        elif verb == "hosts":
            hosts = json.loads(argument)
            with self.lock:
                self.hosts = {k.lower(): v for k, v in hosts.items()}
        elif verb == "quit":
            return False
        elif verb:
            raise ValueError("unknown command " + verb)
        return True


def request_line(head):
    first = head.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")
    parts = first.split(" ")
    method = parts[0] if parts else ""
    target = parts[1] if len(parts) > 1 else ""
    return method, target


def build_response(action):
    version = action.get("version", "HTTP/1.0")
    code = int(action["response"])
    reason = action.get("reason", "OK" if code == 200 else "")
    body = to_bytes(action.get("body", ""))
    head = "%s %d %s\r\n" % (version, code, reason)
    headers = action.get("headers", [])
    if isinstance(headers, dict):
        headers = list(headers.items())
    for name, value in headers:
        head += "%s: %s\r\n" % (name, value)
    if action.get("length"):
        head += "Content-Length: %d\r\n" % len(body)
    return to_bytes(head + "\r\n") + body


def send_all(conn, data):
    try:
        conn.sendall(data)
    except OSError as error:
        raise ClientGone() from error


def drain_until_closed(conn, timeout):
    conn.settimeout(timeout)
    try:
        while conn.recv(65536):
            pass
    except (socket.timeout, OSError):
        pass


def close_quietly(conn):
    try:
        conn.close()
    except OSError:
        pass


def main():
    parser = argparse.ArgumentParser(description="Scriptable HTTP fixture server (loopback only)")
    parser.add_argument("--script", help="JSON script file")
    parser.add_argument("--script-json", help="JSON script text")
    parser.add_argument("--log-dir", help="folder for the raw request logs")
    args = parser.parse_args()
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as source:
            script = json.load(source)
    elif args.script_json:
        script = json.loads(args.script_json)
    server = Server(script, args.log_dir)
    server.start()
    print("READY " + json.dumps(server.ports), flush=True)
    for line in sys.stdin:
        try:
            if not server.command(line):
                break
            print("OK", flush=True)
        except (ValueError, KeyError, TypeError) as error:
            print("ERR %s" % error, flush=True)
    print("BYE", flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
