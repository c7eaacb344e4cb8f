#!/usr/bin/env python3
"""The game's web page in headless Chromium, served from 127.0.0.1, held against the virtual
machine: the main menu on the canvas equals the virtual machine's dump of it pixel for pixel
(same data, same start time); Enter twice starts a round in which both worms, turned once,
leave growing trails in their colours; after the match, Quit ends the program, and the page
keeps its closing text screen, which equals the virtual machine's; the page's log of that game,
served beside the page, plays again there under the viewer's keys. Prints what it measured:
the page's size, the time to its first picture and the browser's CPU while a menu waits and
while a round is played."""

import argparse
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
START = "12:00:00.00"
PAGE_FILES = ("index.html", "page.js", "quorvex.js", "quorvex.wasm", "quorvex.data")
failures = []
passes = []
# The page as a background tab hides and shows it: its visibility and the event that tells.
VISIBILITY = """Object.defineProperty(document, 'hidden', {configurable: true, get: () => %s});
    document.dispatchEvent(new Event('visibilitychange')); 1"""
# Another site's page with the game in a frame, and a field of its own that has the focus.
FRAME = b"""<!doctype html><title>A frame</title><input id="elsewhere">
<iframe src="index.html" width="640" height="520" style="position:absolute; left:0; top:40px"></iframe>"""
# Whether leaving the page now would ask first.
LEAVING = """(() => { const e = new Event('beforeunload', {cancelable: true});
    window.dispatchEvent(e); return e.defaultPrevented; })()"""


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what, flush=True)
    (passes if ok else failures).append(what)
    return ok


def to_8bit(v):
    return (v * 255 + 31) // 63


def graphics_rgba(dump):
    """A raw graphics dump (64,000 indices, 768 palette bytes) as the canvas shows it."""
    palette = dump[64000:64768]
    colours = [bytes((to_8bit(palette[i * 3]), to_8bit(palette[i * 3 + 1]),
                      to_8bit(palette[i * 3 + 2]), 255)) for i in range(256)]
    return b"".join(colours[i] for i in dump[:64000])


def text_rgba(dump):
    """A raw text dump (4,000 bytes) drawn in the 9x16 face and the text colours, read from
    the sources that the page is built from."""
    with open(os.path.join(ROOT, "devices", "video", "vga_font.cpp")) as f:
        source = f.read()
    table = source[source.index("vga_font_9x16"):]
    glyphs = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{3,4})\b", table)][:256 * 16]
    with open(os.path.join(ROOT, "platform", "video_memory.cpp")) as f:
        source = f.read()
    standard = source[source.index("standard[16][3]"):]
    values = [int(v) for v in re.findall(r"\{(\d+), (\d+), (\d+)\}", standard[:600])
              for v in v]
    colours = [bytes((to_8bit(values[i * 3]), to_8bit(values[i * 3 + 1]),
                      to_8bit(values[i * 3 + 2]), 255)) for i in range(16)]
    rows = []
    for row in range(25):
        for y in range(16):
            line = []
            for column in range(80):
                code, attribute = dump[(row * 80 + column) * 2], dump[(row * 80 + column) * 2 + 1]
                fg, bg = colours[attribute & 15], colours[(attribute >> 4) & 7]
                bits = glyphs[code * 16 + y]
                line.extend(fg if (bits >> (8 - x)) & 1 else bg for x in range(9))
            rows.append(b"".join(line))
    return b"".join(rows)


def first_difference(actual, expected, width):
    for i in range(0, min(len(actual), len(expected)), 4):
        if actual[i:i + 4] != expected[i:i + 4]:
            return "first difference at (%d, %d): %s, expected %s" % (
                i // 4 % width, i // 4 // width, tuple(actual[i:i + 3]), tuple(expected[i:i + 3]))
    return "sizes %d and %d" % (len(actual), len(expected))


def virtual_run(tool, data, script, scratch, final_shot=None, log=False, max_ticks=None):
    """A run of the virtual machine; a game log carries its own start time and melt rate.
    With max_ticks the run stops at the start of that tick, where a shot at it would be
    taken: a game log holds no shots of its own."""
    path = os.path.join(scratch, "script.txt")
    with open(path, "w") as f:
        f.write(script)
    command = [tool, "run", "--dir", data, "--script", path]
    if not log:
        command += ["--time", START, "--melt-rate", "500"]
    if final_shot:
        command += ["--final-shot", final_shot]
    if max_ticks is not None:
        command += ["--max-ticks", str(max_ticks)]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def count_colour(rgba, colour):
    return sum(1 for i in range(0, len(rgba), 4) if rgba[i:i + 3] == colour)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the folder make web built")
    parser.add_argument("--tool", required=True, help="quorvex-tool")
    parser.add_argument("--data", required=True, help="the data files the page was built with")
    args = parser.parse_args()
    browser_path = chromium.browser_for_test("page_test")
    if not browser_path:
        return 1

    raw = sum(os.path.getsize(os.path.join(args.page, f)) for f in PAGE_FILES)
    packed = 0
    for name in PAGE_FILES:
        with open(os.path.join(args.page, name), "rb") as f:
            packed += len(gzip.compress(f.read(), 9))
    print("figure  page size: %d bytes, %d gzipped (gzip -9, file by file)" % (raw, packed))

    scratch = tempfile.mkdtemp(prefix="quorvex-web-test-")
    # The virtual machine's main menu and closing screen, over the same data and start time.
    menu_dump = os.path.join(scratch, "menu.raw")
    run = virtual_run(args.tool, args.data, "400 shot %s\n401 close\n" % menu_dump, scratch)
    if not check(run.returncode == 0 and os.path.exists(menu_dump),
                 "the virtual machine dumps its main menu"):
        print(run.stderr)
        return 1
    with open(menu_dump, "rb") as f:
        menu = graphics_rgba(f.read())
    final_dump = os.path.join(scratch, "final.raw")
    # The closing picture takes no key for its first five seconds (some 91 ticks).
    run = virtual_run(args.tool, args.data, "400 key Up\n401 key Enter\n520 key Space\n",
                      scratch, final_dump)
    if not check(run.returncode == 0, "the virtual machine quits through its menu"):
        print(run.stderr)
    with open(final_dump, "rb") as f:
        closing = text_rgba(f.read())
    level = json.loads(subprocess.run([args.tool, "levels", os.path.join(args.data, "quorvex.lev")],
                                      capture_output=True, text=True, check=True).stdout)["levels"][0]
    picture_dump = os.path.join(scratch, "level.raw")
    subprocess.run([args.tool, "render", os.path.join(args.data, level["picture_name"]),
                    picture_dump], check=True)
    with open(picture_dump, "rb") as f:
        palette = f.read()[64000:]
    trail = [bytes(to_8bit(palette[int(level[c]) * 3 + k]) for k in range(3))
             for c in ("colour1", "colour2")]

    served = {"frame.html": FRAME}
    server = chromium.Server(args.page, served)
    server.extra_files = served
    try:
        in_a_frame(server, browser_path)
        status = in_the_page(server, browser_path, menu, closing, trail, args.tool, args.data,
                             scratch)
        if status != 0 or "log" not in served:
            return 1
        served["game.qlog"] = served.pop("log")
        replayed_on_the_page(server, browser_path, served["game.qlog"].decode(), args.tool,
                             args.data, scratch)
        return 1 if failures else 0
    finally:
        server.close()


def in_a_frame(server, browser_path):
    """The page inside another's frame takes the keyboard at a click on its picture."""
    browser = chromium.Browser(browser_path)
    try:
        browser.open(server.url("frame.html"))
        frame = "document.querySelector('iframe').contentWindow"
        chromium.wait_until(lambda: browser.evaluate(
            "!!(%s && %s.quorvexFirstPicture)" % (frame, frame)), 30)
        browser.evaluate("document.getElementById('elsewhere').focus(), 1")
        browser.click(300, 250)
        browser.key("Space", " ", 32, " ")
        check(browser.evaluate(LEAVING.replace("window.", frame + ".")),
              "in a frame, a click on the picture gives the game the keyboard")
    finally:
        browser.close()


def in_the_page(server, browser_path, menu, closing, trail, args_tool, args_data, scratch):
    browser = chromium.Browser(browser_path)
    try:
        browser.open(server.url("index.html?time=" + START))
        shown = {}

        def menu_showing():
            w, h, rgba = browser.canvas()
            shown["last"] = (w, h, rgba)
            return (w, h) == (320, 200) and rgba == menu

        opened = time.monotonic()
        if not check(chromium.wait_until(menu_showing, 60),
                     "the page's main menu equals the virtual machine's, pixel for pixel"):
            w, h, rgba = shown["last"]
            print("        canvas %dx%d; %s" % (w, h, first_difference(rgba, menu, 320)))
            return 1
        print("figure  main menu after %.1f s; first picture after %.0f ms" % (
            time.monotonic() - opened, browser.evaluate("window.quorvexFirstPicture")))

        def cpu_over(seconds):
            before = browser.cpu_seconds()
            time.sleep(seconds)
            return (browser.cpu_seconds() - before) / seconds * 100

        print("figure  browser CPU while the main menu waits: %.1f%% of a core" % cpu_over(4))

        browser.key("Enter", "Enter", 13, "\r")
        time.sleep(1.5)
        browser.key("Enter", "Enter", 13, "\r")
        # The round starts once the level's picture has melted in and loaded.
        time.sleep(2.5)
        browser.key("KeyD", "d", 68, "d")
        browser.key("ArrowRight", "ArrowRight", 39)
        time.sleep(0.3)

        def trails():
            _, _, rgba = browser.canvas()
            return [count_colour(rgba, colour) for colour in trail]

        # A page in a background tab holds the game's time, and goes on from there when it
        # shows again: no rush through the ticks it missed.
        hidden = trails()
        browser.evaluate(VISIBILITY % "true")
        time.sleep(3)
        browser.evaluate(VISIBILITY % "false")
        again = trails()
        check(all(b - a <= 4 for a, b in zip(hidden, again)),
              "a hidden page holds the round (trails %s, then %s after 3 s hidden)" % (hidden,
                                                                                     again))
        round_cpu = cpu_over(2)
        after = trails()
        # The picture at a tick, for the virtual machine to show at the same tick.
        midway_canvas = browser.canvas()
        midway = browser.last_tick
        for player in range(2):
            grown = after[player] - again[player]
            check(20 <= grown <= 45, "player %d's trail grew in its colour at the clock's pace "
                  "(%d pixels in 2 s)" % (player + 1, grown))
        print("figure  browser CPU while a round is played: %.1f%% of a core" % round_cpu)

        # The keys that would scroll or leave the page are the game's, and leaving asks first.
        browser.evaluate("""window.quorvexSeen = [];
            window.addEventListener('keydown', (e) => quorvexSeen.push(e.defaultPrevented)); 1""")
        for code, key, key_code, text in (("ArrowDown", "ArrowDown", 40, ""),
                                          ("Space", " ", 32, " "), ("Tab", "Tab", 9, ""),
                                          ("Backspace", "Backspace", 8, ""),
                                          ("PageDown", "PageDown", 34, "")):
            browser.key(code, key, key_code, text)
        check(browser.evaluate("quorvexSeen.length == 5 && quorvexSeen.every((p) => p)"),
              "arrows, Space, Tab, Backspace and Page Down do nothing but play")
        check(browser.evaluate(LEAVING), "leaving the page during a match asks first")

        # Nobody steers any more: the worms crash until the match is over and the title, then
        # the main menu, comes back.
        if check(chromium.wait_until(menu_showing, 150, step=0.5),
                 "the main menu comes back after the match"):
            browser.key("ArrowUp", "ArrowUp", 38)
            browser.key("Enter", "Enter", 13, "\r")
            # The closing picture melts in, then takes no key for five seconds.
            time.sleep(7.5)
            browser.key("Space", " ", 32, " ")
            ended = chromium.wait_until(
                lambda: browser.evaluate("window.quorvexExitStatus") is not None, 60)
            check(ended and browser.evaluate("window.quorvexExitStatus") == 0,
                  "Quit ends the program with status 0")
            w, h, rgba = browser.canvas()
            check(not browser.evaluate(LEAVING), "once the game has ended, leaving asks nothing")
            check((w, h) == (720, 400) and rgba == closing,
                  "the closing text screen stays on the page, as the virtual machine ends")
            if rgba != closing:
                print("        canvas %dx%d; %s" % (w, h, first_difference(rgba, closing, 720)))
            # The page's log of the game plays the same game on the virtual machine: its
            # screen at a tick of the round is the page's at that tick, and it ends as the
            # page did.
            log = browser.evaluate("window.quorvexGameLog") or ""
            if log:
                server.extra_files["log"] = log.encode()
            replayed = os.path.join(scratch, "replayed.raw")
            run = virtual_run(args_tool, args_data, log, scratch, replayed, log=True)
            if midway is not None:
                shot = os.path.join(scratch, "midway.raw")
                virtual_run(args_tool, args_data, log, scratch, shot, log=True, max_ticks=midway)
                same = os.path.exists(shot) and graphics_rgba(open(shot, "rb").read()) == \
                    midway_canvas[2]
                check(same, "the round on the page at tick %d is the virtual machine's at that "
                      "tick" % midway)
            check(log.startswith("quorvex-log ") and " key d\n" in log and " key Right\n" in log
                  and " end quit" in log and run.returncode == 0 and os.path.exists(replayed)
                  and text_rgba(open(replayed, "rb").read()) == rgba,
                  "the page's game log plays the same game on the virtual machine, to its end")
            if run.returncode != 0:
                print("        quorvex-tool run: status %d: %s\n        the log:\n%s" % (
                    run.returncode, run.stderr.strip(), log))
        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the page threw no exception")
        for e in errors:
            print("        " + json.dumps(e["params"])[:400])
    finally:
        browser.close()
    return 1 if failures else 0


def shot_at(log, tick, tool, data, scratch, name):
    """The virtual machine's screen at `tick` of the logged game, as the canvas shows it."""
    shot = os.path.join(scratch, name)
    run = virtual_run(tool, data, log, scratch, shot, log=True, max_ticks=tick)
    if run.returncode not in (0, 3) or not os.path.exists(shot):
        print("        quorvex-tool run: status %d: %s" % (run.returncode, run.stderr.strip()))
        return None
    return graphics_rgba(open(shot, "rb").read())


def replayed_on_the_page(server, browser_path, log, tool, data, scratch):
    """The page's log, beside the page and named in its address, plays the logged game: a
    jump ahead, then at twice the speed into the round, paused there on the virtual machine's
    picture at that tick; Space goes on and Esc ends it."""
    # Into the round: two seconds after the first worm's turn.
    target = next(int(line.split(" ", 1)[0]) for line in log.splitlines()
                  if line.endswith(" key d")) + 36
    browser = chromium.Browser(browser_path)
    try:
        browser.open(server.url("index.html?replay=game.qlog"))
        check(chromium.wait_until(lambda: browser.evaluate("window.quorvexReplayState") ==
                                  "replay", 30), "the page names the replay in its line of text")
        chromium.wait_until(lambda: browser.canvas()[0] != 0, 30)
        browser.canvas()
        before = browser.last_tick or 0
        browser.key("ArrowRight", "ArrowRight", 39)
        # Ten seconds are 182 ticks; at the game's own pace 170 would take over 8 s.
        jumped = chromium.wait_until(lambda: browser.canvas() and (browser.last_tick or 0) >=
                                     before + 170, 4, step=0.1)
        check(jumped and browser.last_tick < target,
              "Right jumps ten seconds ahead (tick %s to %s)" % (before, browser.last_tick))
        browser.key("Equal", "=", 187, "=")
        check(browser.evaluate("window.quorvexReplayState") == "replay 2x",
              "+ doubles the speed, and the page says so")
        reached = chromium.wait_until(lambda: browser.canvas() and browser.last_tick >= target,
                                      60, step=0.02)
        browser.key("Space", " ", 32, " ")
        time.sleep(0.3)
        w, h, paused = browser.canvas()
        tick = browser.last_tick
        time.sleep(1.5)
        still = browser.canvas()[2]
        check(reached and browser.evaluate("window.quorvexReplayState") == "paused" and
              still == paused and browser.last_tick == tick,
              "Space pauses the replay: the canvas stays and the page says paused (tick %s)" % tick)
        expected = shot_at(log, tick, tool, data, scratch, "paused.raw")
        check((w, h) == (320, 200) and paused == expected,
              "the paused replay shows the logged game's round at tick %s, as the virtual "
              "machine does" % tick)
        if expected is not None and paused != expected:
            print("        canvas %dx%d; %s" % (w, h, first_difference(paused, expected, 320)))
        browser.key("Space", " ", 32, " ")
        moved = chromium.wait_until(lambda: browser.canvas() and browser.last_tick > tick, 10,
                                    step=0.1)
        check(moved and browser.evaluate("window.quorvexReplayState") == "replay 2x",
              "Space again goes on at the speed it had")
        browser.key("Escape", "Escape", 27)
        ended = chromium.wait_until(
            lambda: browser.evaluate("window.quorvexExitStatus") is not None, 30)
        check(ended and browser.evaluate("window.quorvexExitStatus") == 0,
              "Esc ends the replay with status 0")
        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the replaying page threw no exception")
        # A log the page cannot have plays nothing, and the page says why.
        for name, why in (("missing.qlog", "HTTP 404"),
                          ("..%2Findex.html", "not a file beside the page"),
                          ("index.html", "cannot play the log index.html: line 1")):
            browser.call("Page.navigate", {"url": server.url("index.html?replay=" + name)})

            def ended_here():
                try:
                    return browser.evaluate("location.search == %s && window.quorvexExitStatus "
                                            "!= null" % json.dumps("?replay=" + name))
                except chromium.ProtocolError:
                    return False  # between the two pages

            chromium.wait_until(ended_here, 30)
            text = browser.evaluate("document.getElementById('status').textContent")
            check(browser.evaluate("window.quorvexExitStatus") == 2 and why in text,
                  "a replay of %s ends at once with status 2, the page saying %r" % (name, text))
    finally:
        browser.close()


if __name__ == "__main__":
    sys.exit(main())
