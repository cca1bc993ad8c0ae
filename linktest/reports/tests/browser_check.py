#!/usr/bin/env python3
"""Shows report pages in headless Chromium and prints what the browser made of them, as JSON.

    browser_check.py PAGE.htm [PAGE.htm ...]

For each page, one object: {"page", "title" (document.title), "text" (the body's innerText: what a
reader sees), "links" ([{"href", "text"}] of every <a href>), "scripts" (the number of script
elements), "comments" (the text of every comment node)}. Chromium is driven through ChromeDriver on
127.0.0.1, with a fresh user-data folder and no background networking; --no-sandbox only as root.

Exit status 77 with a line "SKIP: ..." on standard error when chromium or chromedriver is not
installed (CHROMIUM and CHROMEDRIVER name other binaries).
"""

import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request


def find(env, names):
    if os.environ.get(env):
        return os.environ[env]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return json.loads(r.read().decode() or "{}")
    except urllib.error.HTTPError as e:
        raise SystemExit("chromedriver %s %s: %s %s" % (method, path, e.code, e.read().decode(errors="replace")))


SCRIPT = """
const walker = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);
const comments = [];
while (walker.nextNode()) comments.push(walker.currentNode.data);
return {
  title: document.title,
  text: document.body ? document.body.innerText : "",
  links: Array.from(document.querySelectorAll("a[href]")).map(a => ({href: a.getAttribute("href"),
                                                                    text: a.textContent})),
  scripts: document.scripts.length,
  comments: comments
};
"""


def main():
    pages = sys.argv[1:]
    chromium = find("CHROMIUM", ["chromium", "chromium-browser"])
    driver = find("CHROMEDRIVER", ["chromedriver"])
    if not chromium or not driver:
        print("SKIP: chromium and chromedriver are needed (Debian packages chromium, chromium-driver)",
              file=sys.stderr)
        return 77
    port = free_port()
    base = "http://127.0.0.1:%d" % port
    # Chromium keeps a socket in its temporary folder, and a socket path has a short limit: a test's
    # deep scratch folder is too long for it.
    root = tempfile.gettempdir()
    if len(root) > 40:
        root = "/tmp"
    profile = tempfile.mkdtemp(prefix="report-browser-", dir=root)
    env = dict(os.environ, TMPDIR=profile)
    proc = subprocess.Popen([driver, "--port=%d" % port, "--allowed-ips=127.0.0.1"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                if call(base, "GET", "/status").get("value", {}).get("ready"):
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            time.sleep(0.05)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(profile, "profile"), "--window-size=1024,768"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome",
                                                 "goog:chromeOptions": {"binary": chromium, "args": args}}}}
        session = call(base, "POST", "/session", caps)["value"]["sessionId"]
        out = []
        try:
            for page in pages:
                call(base, "POST", "/session/%s/url" % session,
                     {"url": pathlib.Path(page).resolve().as_uri()})
                seen = call(base, "POST", "/session/%s/execute/sync" % session,
                            {"script": SCRIPT, "args": []})["value"]
                seen["page"] = page
                out.append(seen)
        finally:
            call(base, "DELETE", "/session/%s" % session)
        json.dump(out, sys.stdout)
        return 0
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
