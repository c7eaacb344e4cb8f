#!/usr/bin/env python3
"""The page playing online through a local meeting server (quorvex-meet on 127.0.0.1) in
headless Chromium: a page joins a `quorvex-tool run --host --meet` and ends on its final
screen, which the tool's log replays to, and a tool joins a hosting page likewise; two pages
play one game, the computer on each seat, to a tick limit, and
end on the same screen, which each page's log replays to on the virtual machine; a tab of
one held hidden for a moment makes the other wait and say so, and the game goes on; a page
that watches from mid-game ends on the players' screen; a page whose host's tab closes ends
saying the game's end, not the server's; a page built with other data is refused, naming the
file that differs."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402
from page_test import (START, VISIBILITY, check, failures, first_difference,  # noqa: E402
                       graphics_rgba, passes)

# The main menu is up by tick 400; Enter twice starts a match, whose round is under way some
# five seconds later. The game stops at the start of this tick on every machine.
TICK_LIMIT = 640
STATE = "[window.quorvexOnlineState, window.quorvexExitStatus, " \
        "document.getElementById('status').textContent]"


def start_meet(meet):
    """quorvex-meet on 127.0.0.1 on a port the system picks: (process, port)."""
    process = subprocess.Popen([meet, "--port", "0", "--bind", "127.0.0.1"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    line = process.stderr.readline()
    found = re.search(r"listening on port (\d+)", line)
    if not found:
        process.kill()
        raise RuntimeError("quorvex-meet did not listen: " + line)
    return process, int(found.group(1))


def page(server, port, what):
    return server.url("index.html?meet=127.0.0.1:%d&%s" % (port, what))


def hosted(browser, server, port, extra=""):
    """A page that hosts: its code once the server gave one."""
    browser.open(page(server, port, "host&time=%s%s" % (START, extra)))
    if not chromium.wait_until(lambda: browser.evaluate("window.quorvexOnlineCode"), 30):
        return None
    return browser.evaluate("window.quorvexOnlineCode")


def ended(browser, seconds):
    return chromium.wait_until(lambda: browser.evaluate("window.quorvexExitStatus") is not None,
                               seconds, step=0.2)


def replayed_shot(tool, data, log, tick, scratch, name):
    """The virtual machine's screen at `tick` of the logged game."""
    script, shot = os.path.join(scratch, name + ".qlog"), os.path.join(scratch, name + ".raw")
    with open(script, "w") as f:
        f.write(log)
    run = subprocess.run([tool, "run", "--dir", data, "--script", script, "--max-ticks",
                          str(tick), "--final-shot", shot], capture_output=True, text=True,
                         timeout=120)
    if not os.path.exists(shot):
        print("        quorvex-tool run: status %d: %s" % (run.returncode, run.stderr.strip()))
        return None
    return graphics_rgba(open(shot, "rb").read())


def two_pages(server, port, browser_path, tool, data, scratch):
    host, joiner, watcher = (chromium.Browser(browser_path) for _ in range(3))
    try:
        code = hosted(host, server, port, "&computer=hard&ticks=%d" % TICK_LIMIT)
        if not check(code is not None and re.fullmatch(r"[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}", code),
                     "a hosting page shows the code the meeting server gave (%s)" % code):
            return
        link = host.evaluate("document.getElementById('share-link').value")
        check(link.endswith("/index.html?meet=127.0.0.1:%d&join=%s" % (port, code)),
              "and the address that joins it, to copy (%s)" % link)
        joiner.open(page(server, port, "join=%s&computer=hard&ticks=%d" % (code, TICK_LIMIT)))
        online = chromium.wait_until(lambda: all(
            (b.evaluate("window.quorvexOnlineState") or "").startswith("online") for b in (host, joiner)), 30)
        check(online and "relayed" in host.evaluate("window.quorvexOnlineState"),
              "both pages say they are online, relayed (%r)" % host.evaluate("window.quorvexOnlineState"))
        chromium.wait_until(lambda: host.canvas() and (host.last_tick or 0) >= 400, 40)
        menu = host.canvas()
        host.key("Enter", "Enter", 13, "\r")
        time.sleep(1.5)
        joiner.key("Enter", "Enter", 13, "\r")
        # A page that stops for a moment (a hidden tab) holds the game on both machines:
        # the other says it waits, and the game goes on when it shows again.
        chromium.wait_until(lambda: joiner.canvas() and (joiner.last_tick or 0) >= 520, 20)
        joiner.evaluate(VISIBILITY % "true")
        waited = chromium.wait_until(lambda: host.evaluate("window.quorvexOnlineState") ==
                                     "waiting for the other player", 3, step=0.05)
        time.sleep(0.5)
        joiner.evaluate(VISIBILITY % "false")
        back = chromium.wait_until(lambda: (host.evaluate("window.quorvexOnlineState") or "")
                                   .startswith("online"), 5, step=0.05)
        check(waited and back, "while the joiner's tab is hidden the host says \"waiting for the "
              "other player\", and goes on once it shows")
        # A watcher from mid-game: it catches up, then follows to the same end.
        watcher.open(page(server, port, "watch=" + code))
        both = ended(host, 60) and ended(joiner, 20)
        statuses = [b.evaluate(STATE) for b in (host, joiner)]
        check(both and all(s[1] == 3 for s in statuses),
              "both pages stop at the tick limit (%s)" % statuses)
        h, j = host.canvas(), joiner.canvas()
        check(h[:2] == (320, 200) and h != menu and h == j and host.last_tick == joiner.last_tick,
              "the host's page and the joiner's end on the same round at tick %s" % host.last_tick)
        if h != j:
            print("        " + first_difference(j[2], h[2], 320))
        for name, b in (("host's", host), ("joiner's", joiner)):
            log = b.evaluate("window.quorvexGameLog") or ""
            shot = replayed_shot(tool, data, log, TICK_LIMIT, scratch, name[:-2])
            check(shot == h[2], "the %s log replays on the virtual machine to that screen at tick %d"
                  % (name, TICK_LIMIT))
        watched = ended(watcher, 30)
        w = watcher.canvas() if watched else None
        check(watched and w == h, "a page that watched from mid-game ends on the players' screen "
              "(%s)" % (watcher.evaluate(STATE),))
        for b in (host, joiner, watcher):
            errors = [e for e in b.events if e["method"] == "Runtime.exceptionThrown"]
            check(not errors, "the page threw no exception")
    finally:
        for b in (host, joiner, watcher):
            b.close()


def against_the_tool(server, port, browser_path, tool, data, scratch):
    """A page joins a `quorvex-tool run --host --meet`, the computer on each seat, Enter
    pressed at the host to start a match, and another page watches from the start: both pages
    end at the tool's tick limit on the tool's final screen, which the tool's log replays to."""
    script, shot = os.path.join(scratch, "keys.txt"), os.path.join(scratch, "tool.raw")
    logs = os.path.join(scratch, "logs")
    os.makedirs(logs)
    with open(script, "w") as f:
        f.write("420 key Enter\n447 key Enter\n")
    host = subprocess.Popen(
        [tool, "run", "--dir", data, "--time", START, "--melt-rate", "500", "--script", script,
         "--host", "0", "--meet", "127.0.0.1:%d" % port, "--computer", "1", "--skill", "hard",
         "--max-ticks", str(TICK_LIMIT), "--final-shot", shot, "--record", logs],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    joiner, watcher = chromium.Browser(browser_path), chromium.Browser(browser_path)
    try:
        code = None
        deadline = time.monotonic() + 20
        while code is None and time.monotonic() < deadline:
            line = host.stderr.readline()
            if not line:
                break
            found = re.search(r"code ([2-9A-Z]{4}-[2-9A-Z]{4})", line)
            code = found and found.group(1)
        if not check(code is not None, "quorvex-tool run --host --meet prints its code (%s)" % code):
            return
        joiner.open(page(server, port, "join=%s&computer=hard&ticks=%d" % (code, TICK_LIMIT)))
        # A page that watches the tool's game from its start.
        watcher.open(page(server, port, "watch=" + code))
        done = ended(joiner, 90)
        _, errors = host.communicate(timeout=60)
        said = joiner.evaluate(STATE)
        check(done and said[1] == 3 and host.returncode == 3,
              "the page and the tool both stop at the tick limit (%s; the tool's status %s)" %
              (said, host.returncode))
        if host.returncode != 3:
            print("        " + errors.strip().replace("\n", "\n        "))
        shown = joiner.canvas()
        theirs = graphics_rgba(open(shot, "rb").read()) if os.path.exists(shot) else None
        check(shown[:2] == (320, 200) and shown[2] == theirs,
              "the page ends on the tool's final screen at tick %d" % TICK_LIMIT)
        recorded = [os.path.join(logs, n) for n in os.listdir(logs)]
        log = open(recorded[0]).read() if len(recorded) == 1 else ""
        check(log and replayed_shot(tool, data, log, TICK_LIMIT, scratch, "tool-log") == theirs,
              "the tool's log replays to that screen (%s)" % [os.path.basename(r) for r in recorded])
        watched = ended(watcher, 30)
        check(watched and watcher.canvas()[2] == theirs,
              "a page that watched the tool's game from its start ends on that screen (%s)" %
              (watcher.evaluate(STATE),))
    finally:
        joiner.close()
        watcher.close()
        if host.poll() is None:
            host.kill()
            host.wait()


def tool_joins(server, port, browser_path, tool, data, scratch):
    """A `quorvex-tool run --join CODE --meet` joins a hosting page, the computer on each
    seat, Enter pressed at the page: the tool stops at the page's tick limit on the page's
    final screen, which the page's log replays to."""
    shot, logs = os.path.join(scratch, "joined.raw"), os.path.join(scratch, "joined-logs")
    os.makedirs(logs)
    host = chromium.Browser(browser_path)
    joiner = None
    try:
        code = hosted(host, server, port, "&computer=hard&ticks=%d" % TICK_LIMIT)
        joiner = subprocess.Popen(
            [tool, "run", "--dir", data, "--join", str(code), "--meet", "127.0.0.1:%d" % port,
             "--computer", "2", "--skill", "hard", "--max-ticks", str(TICK_LIMIT),
             "--final-shot", shot, "--record", logs],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        chromium.wait_until(lambda: host.canvas() and (host.last_tick or 0) >= 400, 40)
        host.key("Enter", "Enter", 13, "\r")
        time.sleep(1.5)
        host.key("Enter", "Enter", 13, "\r")
        done = ended(host, 90)
        _, errors = joiner.communicate(timeout=60)
        said = host.evaluate(STATE)
        check(done and said[1] == 3 and joiner.returncode == 3,
              "a tool that joins the page's code and the page stop at the tick limit (%s; the "
              "tool's status %s)" % (said, joiner.returncode))
        if joiner.returncode != 3:
            print("        " + errors.strip().replace("\n", "\n        "))
        shown = host.canvas()
        theirs = graphics_rgba(open(shot, "rb").read()) if os.path.exists(shot) else None
        check(shown[:2] == (320, 200) and shown[2] == theirs,
              "the tool ends on the page's final screen at tick %d" % TICK_LIMIT)
        log = host.evaluate("window.quorvexGameLog") or ""
        check(replayed_shot(tool, data, log, TICK_LIMIT, scratch, "page-log") == shown[2],
              "the hosting page's log replays to that screen")
    finally:
        host.close()
        if joiner is not None and joiner.poll() is None:
            joiner.kill()
            joiner.wait()


def hidden_too_long(server, port, browser_path):
    """A tab hidden past the silence limit: both pages end, cleanly, the other saying the
    connection was lost, and neither says the machines disagree."""
    host, joiner = chromium.Browser(browser_path), chromium.Browser(browser_path)
    try:
        # The joiner comes by the page's form: its field takes the keys typed into it.
        code = hosted(host, server, port)
        joiner.open(page(server, port, "time=" + START))
        chromium.wait_until(lambda: joiner.evaluate("window.quorvexFirstPicture"), 30)
        joiner.evaluate("document.getElementById('code').focus(), 1")
        for c in code:
            joiner.key("Key" + c if c.isalpha() else "Digit" + c if c.isdigit() else "Minus",
                       c, ord(c), c)
        typed = joiner.evaluate("document.getElementById('code').value")
        check(typed == code, "the form's field takes the code typed into it (%r)" % typed)
        joiner.evaluate("document.querySelector('#online button[value=join]').click(), 1")
        online = chromium.wait_until(lambda: all(
            (b.evaluate("window.quorvexOnlineState") or "").startswith("online")
            for b in (host, joiner)), 30)
        check(online and joiner.evaluate("location.search") == "?meet=127.0.0.1:%d&join=%s" %
              (port, code), "Join in the form goes to the page that joins the code (%s)" %
              joiner.evaluate("location.search"))
        time.sleep(1)
        joiner.evaluate(VISIBILITY % "true")
        host_ended = ended(host, 15)
        joiner.evaluate(VISIBILITY % "false")
        joiner_ended = ended(joiner, 15)
        said = [b.evaluate(STATE) for b in (host, joiner)]
        # The hidden page's own link may have been let go by the server for its silence.
        check(host_ended and joiner_ended and all(s[1] == 0 for s in said) and
              said[0][2] == "the connection was lost" and
              said[1][2] in ("the connection was lost", "the meeting server went away"),
              "a tab hidden past the silence limit ends the game on both pages, cleanly (%s)" % said)
    finally:
        host.close()
        joiner.close()


def host_closed(server, port, browser_path):
    """The hosting tab closed in the middle of a game: the server tells the joining page that
    its host left and lets it go, and the page ends cleanly saying what happened to the game,
    not that the meeting server went away."""
    host, joiner = chromium.Browser(browser_path), chromium.Browser(browser_path)
    try:
        code = hosted(host, server, port)
        joiner.open(page(server, port, "join=%s&time=%s" % (code, START)))
        online = chromium.wait_until(lambda: all(
            (b.evaluate("window.quorvexOnlineState") or "").startswith("online")
            for b in (host, joiner)), 30)
        time.sleep(1)
        host.close()
        joiner_ended = ended(joiner, 15)
        said = joiner.evaluate(STATE)
        check(online and joiner_ended and said[1] == 0 and
              said[2] in ("the connection was lost", "the other player left"),
              "a page whose host's tab closed ends cleanly, saying the game's end and not the "
              "server's (%s)" % said)
    finally:
        joiner.close()
        host.close()


def other_data(page_dir, port, browser_path):
    """A copy of the page whose help picture differs by a byte is refused, naming the file,
    and the host waits on for another player."""
    folder = tempfile.mkdtemp(prefix="quorvex-web-other-")
    for name in os.listdir(page_dir):
        if os.path.isfile(os.path.join(page_dir, name)):
            shutil.copy(os.path.join(page_dir, name), folder)
    with open(os.path.join(folder, "quorvex.js")) as f:
        where = re.search(r'"filename":"/quorvex/help\.zpk","start":(\d+),"end":(\d+)', f.read())
    with open(os.path.join(folder, "quorvex.data"), "r+b") as f:
        f.seek(int(where.group(2)) - 1)
        last = f.read(1)[0]
        f.seek(int(where.group(2)) - 1)
        f.write(bytes([last ^ 1]))
    ours, theirs = chromium.Server(page_dir), chromium.Server(folder)
    host, joiner = chromium.Browser(browser_path), chromium.Browser(browser_path)
    try:
        code = hosted(host, ours, port)
        joiner.open(page(theirs, port, "join=" + str(code)))
        refused = ended(joiner, 30)
        said = joiner.evaluate("document.getElementById('status').textContent")
        check(refused and joiner.evaluate("window.quorvexExitStatus") == 1 and "help.zpk" in said,
              "a page with other data is refused, naming the file (%r)" % said)
        time.sleep(1)
        check(host.evaluate("window.quorvexExitStatus") is None and
              host.evaluate("window.quorvexOnlineState") == "waiting for a player",
              "and the host waits on for a player (%s)" % (host.evaluate(STATE),))
    finally:
        host.close()
        joiner.close()
        ours.close()
        theirs.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the folder make web built")
    parser.add_argument("--tool", required=True, help="quorvex-tool")
    parser.add_argument("--meet", required=True, help="quorvex-meet")
    parser.add_argument("--data", required=True, help="the data files the page was built with")
    args = parser.parse_args()

    browser_path = chromium.browser_for_test("online_test")
    if not browser_path:
        return 1
    meet, port = start_meet(args.meet)
    server = chromium.Server(args.page)
    scratch = tempfile.mkdtemp(prefix="quorvex-web-online-")
    try:
        against_the_tool(server, port, browser_path, args.tool, args.data, scratch)
        tool_joins(server, port, browser_path, args.tool, args.data, scratch)
        two_pages(server, port, browser_path, args.tool, args.data, scratch)
        hidden_too_long(server, port, browser_path)
        host_closed(server, port, browser_path)
        other_data(args.page, port, browser_path)
    finally:
        server.close()
        meet.terminate()
        meet.wait(10)
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
