"""Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe):
no WebSocket, no packages beyond Python's own. Messages are JSON, each ended by a NUL byte;
the browser reads commands from its descriptor 3 and writes answers and events to 4."""

import base64
import http.server
import json
import os
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time


class ProtocolError(Exception):
    pass


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def browser_for_test(name, seconds=600):
    """The browser a test drives, with the test held to `seconds`: a browser that stops
    answering fails the test rather than holding up the suite. None (said) when there is none."""
    def give_up(*_):
        raise TimeoutError("%s took longer than %d s" % (name, seconds))
    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(seconds)
    path = find_chromium()
    if not path:
        print("%s: chromium is not installed (scripts/install-deps --web)" % name, file=sys.stderr)
    return path


class Server:
    """The page's folder over HTTP on 127.0.0.1, on a port the system picks."""

    def __init__(self, folder, extra=None):
        """extra: more files by path ("frame.html": bytes), served beside the folder's."""
        extra = extra or {}

        def handler(*a, **k):
            return _QuietHandler(*a, directory=folder, extra=extra, **k)

        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def __init__(self, *args, extra=None, **kwargs):
        self.extra = extra or {}
        super().__init__(*args, **kwargs)

    def do_GET(self):
        body = self.extra.get(self.path.lstrip("/").split("?")[0])
        if body is None:
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Browser:
    def __init__(self, chromium, width=1024, height=800):
        self.profile = tempfile.mkdtemp(prefix="quorvex-chromium-")
        command_read, self._command_write = os.pipe()
        self._answer_read, answer_write = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-pipe",
                 "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height)]
        # Chromium will not start as root with its sandbox; nobody else needs it off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")

        def descriptors():
            os.dup2(command_read, 3)
            os.dup2(answer_write, 4)

        self.process = subprocess.Popen([chromium] + flags + ["about:blank"],
                                        preexec_fn=descriptors, pass_fds=(3, 4),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, close_fds=True)
        os.close(command_read)
        os.close(answer_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        self.session = None
        self.last_tick = None

    def _send(self, method, params=None, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._command_write, json.dumps(message).encode() + b"\0")
        return self._next_id

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._answer_read, 1 << 20)
            if not chunk:
                raise ProtocolError("chromium closed its pipe")
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=True):
        wanted = self._send(method, params, session)
        while True:
            message = self._read_message()
            if message.get("id") == wanted:
                if "error" in message:
                    raise ProtocolError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def open(self, url):
        # The first tab may come a moment after the browser answers.
        deadline = time.monotonic() + 20
        while True:
            targets = self.call("Target.getTargets", session=False)["targetInfos"]
            page = next((t for t in targets if t["type"] == "page"), None)
            if page or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if page is None:
            raise ProtocolError("chromium opened no tab")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})

    def key(self, code, key, key_code, text=""):
        """A key pressed and released, as the keyboard would give it."""
        down = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                             "windowsVirtualKeyCode": key_code})

    def canvas(self):
        """The game's screen on the page as (width, height, RGBA bytes): the picture the page
        draws, at the game's own size. Raises an error where the canvas that shows it is not
        that picture enlarged by whole numbers."""
        value = self.evaluate("""(() => {
            // Nothing to read before the game's first picture.
            if (!window.quorvexFirstPicture) return [0, 0, '', true, 0, 0, null];
            const source = Module.quorvexSource, shown = document.getElementById('screen');
            const w = source.width, h = source.height;
            const d = source.getContext('2d').getImageData(0, 0, w, h).data;
            const kx = shown.width / w, ky = shown.height / h;
            let enlarged = Number.isInteger(kx) && Number.isInteger(ky);
            if (enlarged) {
              const e = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
              for (let y = 0; y < h && enlarged; ++y)
                for (let x = 0; x < w; ++x) {
                  const i = (y * w + x) * 4, j = ((y * ky + ky - 1) * shown.width + x * kx) * 4;
                  if (d[i] != e[j] || d[i + 1] != e[j + 1] || d[i + 2] != e[j + 2]) {
                    enlarged = false;
                    break;
                  }
                }
            }
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000)
              s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [w, h, btoa(s), enlarged, shown.width, shown.height, Module.quorvexTick];
        })()""")
        if not value[3]:
            raise ProtocolError("the canvas (%dx%d) is not the %dx%d picture enlarged by whole "
                                "numbers" % (value[4], value[5], value[0], value[1]))
        # The page's test hook: the tick the game's clock was in as the picture showed.
        self.last_tick = value[6]
        return value[0], value[1], base64.b64decode(value[2])

    def cpu_seconds(self):
        """User and system time of the browser and all its processes so far."""
        ticks = os.sysconf("SC_CLK_TCK")
        total = 0
        for pid in _descendants(self.process.pid) + [self.process.pid]:
            try:
                with open("/proc/%d/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except (OSError, IndexError, ValueError):
                pass
        return total / ticks

    def close(self):
        try:
            self._send("Browser.close", session=False)
            self.process.wait(timeout=10)
        except Exception:
            self.process.kill()
            self.process.wait()
        for fd in (self._command_write, self._answer_read):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)


def _descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def wait_until(predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(step)
