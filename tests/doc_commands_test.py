#!/usr/bin/env python3
"""Runs every command the README and the docs/ pages show, so that an example that stops
working fails the suite; and checks that every page is linked from the README and every
link between the pages, and every path of the source they name, leads somewhere, and every
option they name is one a program takes.

A page shows commands in fenced blocks whose info string starts with `sh`:

    ```sh                  run as one `sh -e` script; it must end with status 0
    ```sh status=N         the same, ending with status N (an example of a refusal)
    ```sh window           each line a window program, under a virtual X server of the
                           test's own: it must show its window and end with status 0 by
                           itself, or still run a few seconds later and end with status 0
                           when told to stop (SIGTERM, as a closed terminal tells it)
    ```sh together         each line a program of its own, all started at once in the
                           order written (a host, then its joiner), each ending with 0
    ```sh server           each line a program that runs until stopped (a server), left
                           running beside the page's later blocks, then stopped with
                           SIGTERM after the page's last block: it must end with 0
    ```sh no-test: WHY     shown, never run: WHY says why (another machine, a build of
                           minutes, a window that waits for a person)

The blocks of a page run in the order written, in one scratch directory of the page's own
(so a block may use the files an earlier one wrote), with the build's programs first on PATH
(`quorvex`, `quorvex-tool`, as installed; `build/` there is the build), the build's data
beside them, and HOME a scratch directory. The whole run stands in a network namespace of
its own, where 127.0.0.1 is the only address: a port the pages name never meets another
program's, and no example reaches another machine. A command shown in any other code block
is an error: it would never be run.

    doc_commands_test.py --source DIR --build DIR [--xvfb PATH] [--xdotool PATH] [PAGE...]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# How long a window program must last to count as open and playing, and every other bound:
# limits that keep a hang from holding the suite, never goals.
WINDOW_SECONDS = 2
WINDOW_LIMIT = 30
BLOCK_LIMIT = 120
STOP_LIMIT = 15

# The first words of a command a reader would copy into a shell.
COMMAND = re.compile(r"^\s*(\$\s+)?(\S*/)?(quorvex|quorvex-tool|quorvex-meet|make|cmake|cpack)(\s|$)")
FENCE = re.compile(r"^ {0,3}(```+|~~~+)\s*(.*)$")
LINK = re.compile(r"\]\(([^)\s]+)\)")
# A path of the source tree named in the prose: `tools/make-man-page`, `hosts/paced/`.
SOURCE_PATH = re.compile(r"`([A-Za-z0-9_.-]+/[A-Za-z0-9_./-]*)`")
NETNS_MARK = "QUORVEX_DOC_TEST_NETNS"


class Block:
    def __init__(self, page, line, info, text):
        self.page, self.line, self.info, self.text = page, line, info, text

    def where(self):
        return f"{self.page}:{self.line}"


def read_page(path, rel):
    """The page's fenced blocks, and the errors of commands shown outside sh blocks."""
    blocks, errors = [], []
    lines = open(path, encoding="utf-8").read().split("\n")
    fence, info, start, body = None, "", 0, []
    for number, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if fence is None:
            if m:
                fence, info, start, body = m.group(1), m.group(2).strip(), number, []
            elif line.startswith("    ") and COMMAND.match(line):
                errors.append(f"{rel}:{number}: a command in an indented block, which is never "
                              "run: show it in a ```sh block (or ```sh no-test: WHY)")
            continue
        if m and m.group(1).startswith(fence) and m.group(2) == "":
            blocks.append(Block(rel, start, info, "\n".join(body) + "\n"))
            fence = None
            continue
        body.append(line)
    if fence is not None:
        errors.append(f"{rel}:{start}: a code block that never ends")
    for b in blocks:
        kind = b.info.split()[0] if b.info else ""
        if kind != "sh":
            for offset, line in enumerate(b.text.split("\n"), 1):
                if COMMAND.match(line):
                    errors.append(f"{rel}:{b.line + offset}: a command in a ```{b.info} block, "
                                  "which is never run: show it in a ```sh block (or ```sh "
                                  "no-test: WHY)")
    return [b for b in blocks if b.info.split()[:1] == ["sh"] or b.info.startswith("sh ")], errors


def kind_of(block):
    """run, window, together, server or skip, with the status or the reason; or an error."""
    rest = block.info[2:].strip()
    if rest == "":
        return ("run", 0)
    m = re.fullmatch(r"status=(\d+)", rest)
    if m:
        return ("run", int(m.group(1)))
    if rest in ("window", "together", "server"):
        return (rest, 0)
    m = re.fullmatch(r"no-test:\s*(.+)", rest)
    if m:
        return ("skip", m.group(1))
    return ("error", f"```{block.info}: the marks are sh, sh status=N, sh window, sh together, "
                     "sh server and sh no-test: WHY")


def slug(heading):
    """The anchor a heading gets where the pages are shown."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    inside = False
    for line in open(path, encoding="utf-8"):
        if FENCE.match(line):
            inside = not inside
        elif not inside and line.startswith("#"):
            found.add(slug(line.lstrip("#")))
    return found


def check_links(source, pages):
    errors = []
    linked_from_readme = set()
    for rel in pages:
        path = os.path.join(source, rel)
        text = open(path, encoding="utf-8").read()
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if not os.path.exists(dest):
                errors.append(f"{rel}: the link {target} leads to no file")
                continue
            if rel == "README.md":
                linked_from_readme.add(os.path.relpath(dest, source))
            if anchor and dest.endswith(".md") and anchor not in anchors(dest):
                errors.append(f"{rel}: the link {target} leads to no heading of "
                              f"{os.path.relpath(dest, source)}")
        # A file or folder of the source a page names must be there (a unit may be named
        # without its .h and .cpp); paths of a build or an install are not the source's.
        for named in SOURCE_PATH.findall(text):
            top = named.split("/")[0]
            if top in (".", "..") or top.startswith("build") or \
                    not os.path.isdir(os.path.join(source, top)):
                continue
            there = os.path.join(source, named.rstrip("/"))
            if not any(os.path.exists(there + end) for end in ("", ".h", ".cpp")):
                errors.append(f"{rel}: `{named}` is not in the source")
    for rel in pages:
        if rel.startswith("docs/") and rel not in linked_from_readme:
            errors.append(f"{rel}: no link to it in README.md")
    return errors


# An option in the prose: `--keys 1=Q,E`, or one in a command of the programs,
# `quorvex-tool run --script LOG`.
PROSE_OPTIONS = re.compile(r"`(--[a-z][^`]*|quorvex(?:-tool|-meet)? [^`]*)`")
OPTION = re.compile(r"--[a-z][a-z0-9-]*")


def known_options(build):
    """Every option the programs' --help texts name (each quorvex-tool command's too)."""
    helps = []
    for program in ("quorvex", "quorvex-tool", "quorvex-meet"):
        path = os.path.join(build, program)
        if not os.path.exists(path):
            continue
        text = subprocess.run([path, "--help"], capture_output=True, text=True).stdout
        helps.append(text)
        if program == "quorvex-tool":
            for command in sorted(set(re.findall(r"^  quorvex-tool ([a-z-]+)", text, re.M))):
                helps.append(subprocess.run([path, command, "--help"], capture_output=True,
                                            text=True).stdout)
    return set(OPTION.findall("\n".join(helps)))


def check_options(source, pages, build):
    """An option the prose names is one a program takes, so that a renamed or dropped
    option does not live on in the docs."""
    known = known_options(build)
    errors = []
    for rel in pages:
        text = open(os.path.join(source, rel), encoding="utf-8").read()
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for span in PROSE_OPTIONS.findall(text):
            for option in OPTION.findall(span):
                if option not in known:
                    errors.append(f"{rel}: `{span}`: no program's --help names {option}")
    return errors


def tail(text, lines=15):
    return "\n".join(text.rstrip("\n").split("\n")[-lines:])


class XServer:
    """An Xvfb of the test's own, started when a window block first needs it."""

    def __init__(self, path, xdotool):
        self.path, self.xdotool, self.process, self.display = path, xdotool, None, None

    def has_window(self, pid):
        """Whether the process shows a window (by _NET_WM_PID, which SDL sets)."""
        r = subprocess.run([self.xdotool, "search", "--onlyvisible", "--pid", str(pid)],
                           env={"DISPLAY": self.display}, capture_output=True, text=True)
        return r.returncode == 0 and r.stdout.strip() != ""

    def start(self):
        if self.display:
            return self.display
        if not self.path:
            raise RuntimeError("no Xvfb (--xvfb), which window blocks need")
        read, write = os.pipe()
        self.process = subprocess.Popen(
            [self.path, "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()
        return self.display

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()


def stop(process):
    """Tells a program to stop as a closed terminal does; its status, or None if it would not."""
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(STOP_LIMIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def output_of(process):
    """What a program started with its output in temporary files wrote."""
    texts = []
    for stream in process.outputs:
        stream.seek(0)
        texts.append(tail(stream.read()))
    return f"stdout:\n{texts[0]}\nstderr:\n{texts[1]}"


def wait_for_window(process, xserver):
    """"window" once the program's window shows, "ended" when it ends first, None when
    neither comes within WINDOW_LIMIT."""
    deadline = time.monotonic() + WINDOW_LIMIT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return "ended"
        if xserver.has_window(process.pid):
            return "window"
        time.sleep(0.2)
    return None


def run_page(blocks, scratch, env, xserver, netns):
    """Runs a page's blocks in order; returns (errors, skipped, ran)."""
    errors, skipped, ran = [], [], 0
    servers = []
    for block in blocks:
        kind, arg = kind_of(block)
        if kind == "error":
            errors.append(f"{block.where()}: {arg}")
            continue
        if kind == "skip":
            skipped.append(f"{block.where()}: {arg}")
            continue
        if kind in ("together", "server") and not netns:
            skipped.append(f"{block.where()}: run {kind}, but no network namespace could be "
                           "made here to run it in")
            continue
        ran += 1
        commands = [line for line in block.text.split("\n") if line.strip()
                    and not line.strip().startswith("#")]
        if kind == "run":
            try:
                r = subprocess.run(["sh", "-ec", block.text], cwd=scratch, env=env,
                                   capture_output=True, text=True, timeout=BLOCK_LIMIT,
                                   stdin=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                errors.append(f"{block.where()}: still running after {BLOCK_LIMIT} s:\n"
                              f"{block.text}")
                continue
            if r.returncode != arg:
                errors.append(f"{block.where()}: ended with status {r.returncode}, not {arg}:\n"
                              f"{block.text}stdout:\n{tail(r.stdout)}\nstderr:\n{tail(r.stderr)}")
            continue
        local = dict(env)
        if kind == "window":
            try:
                local["DISPLAY"] = xserver.start()
            except RuntimeError as e:
                errors.append(f"{block.where()}: {e}")
                continue
            local["SDL_AUDIODRIVER"] = "dummy"
        started = []
        for command in commands:
            process = start(command, scratch, local)
            started.append((command, process))
            if kind == "server":
                time.sleep(0.5)
                if process.poll() is not None:
                    errors.append(f"{block.where()}: {command}: ended at once with status "
                                  f"{process.returncode}\n{output_of(process)}")
                else:
                    servers.append((block, command, process))
                continue
            if kind == "together":
                time.sleep(0.5)
                continue
            # A window program at a time: one that still runs once its window has shown for a
            # while is stopped before the next.
            shown = wait_for_window(process, xserver)
            if shown == "window":
                try:
                    status = process.wait(WINDOW_SECONDS)
                    how = "ended by itself"
                except subprocess.TimeoutExpired:
                    status = stop(process)
                    how = f"told to stop {WINDOW_SECONDS} s after its window showed"
            elif shown == "ended":
                status, how = process.returncode, "ended by itself"
            else:
                stop(process)
                errors.append(f"{block.where()}: {command}: no window within {WINDOW_LIMIT} s\n"
                              f"{output_of(process)}")
                continue
            if status != 0:
                errors.append(f"{block.where()}: {command}: {how} with status {status}, "
                              f"not 0\n{output_of(process)}")
        if kind == "together":
            deadline = time.monotonic() + BLOCK_LIMIT
            for command, process in started:
                try:
                    status = process.wait(max(1, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    status = stop(process)
                    errors.append(f"{block.where()}: {command}: still running after "
                                  f"{BLOCK_LIMIT} s")
                    continue
                if status != 0:
                    errors.append(f"{block.where()}: {command}: ended with status {status}, "
                                  f"not 0\n{output_of(process)}")
    # The page's servers ran beside all its later blocks; each is stopped now.
    for block, command, process in servers:
        if process.poll() is not None:
            errors.append(f"{block.where()}: {command}: ended before the page's last block, "
                          f"with status {process.returncode}\n{output_of(process)}")
            continue
        status = stop(process)
        if status != 0:
            errors.append(f"{block.where()}: {command}: told to stop, ended with status "
                          f"{status}, not 0\n{output_of(process)}")
    return errors, skipped, ran


def start(command, cwd, env):
    """A program of its own, with its output in files (which never fill as a pipe nobody
    reads does)."""
    outputs = (tempfile.TemporaryFile("w+"), tempfile.TemporaryFile("w+"))
    process = subprocess.Popen(["sh", "-c", "exec " + command], cwd=cwd, env=env, text=True,
                               stdin=subprocess.DEVNULL, stdout=outputs[0], stderr=outputs[1])
    process.outputs = outputs
    return process


def enter_network_namespace():
    """Re-runs this test in a network namespace of its own with its loopback up; returns the
    child's status, or None when no namespace can be made here (the test then runs as it is)."""
    if os.environ.get(NETNS_MARK):
        return None
    unshare, ip = shutil.which("unshare"), shutil.which("ip")
    if not unshare or not ip:
        return None
    flags = ["--net"] if os.geteuid() == 0 else ["--net", "--map-root-user"]
    probe = subprocess.run([unshare, *flags, ip, "link", "set", "lo", "up"],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"doc test: no network namespace ({tail(probe.stderr, 1)}): the blocks run "
              "together are skipped", flush=True)
        return None
    env = dict(os.environ, **{NETNS_MARK: "1"})
    script = 'ip link set lo up && exec "$@"'
    return subprocess.run([unshare, *flags, "sh", "-c", script, "sh", sys.executable,
                           *sys.argv], env=env).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--xvfb")
    parser.add_argument("--xdotool", default="xdotool")
    parser.add_argument("pages", nargs="*", help="pages to run (default: README.md, docs/*.md)")
    args = parser.parse_args()

    status = enter_network_namespace()
    if status is not None:
        return status
    netns = bool(os.environ.get(NETNS_MARK))

    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    pages = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(source, "docs"))
                                   if f.endswith(".md"))
    errors = check_links(source, pages) + check_options(source, pages, build)
    chosen = [os.path.relpath(os.path.abspath(p), source) for p in args.pages] or pages
    for rel in chosen:
        if rel not in pages:
            parser.error(f"{rel} is not one of the pages (README.md, docs/*.md)")

    xserver = XServer(args.xvfb, args.xdotool)
    skipped, ran = [], 0
    try:
        for rel in chosen:
            blocks, page_errors = read_page(os.path.join(source, rel), rel)
            errors += page_errors
            with tempfile.TemporaryDirectory(prefix="quorvex-doc-") as scratch:
                os.symlink(build, os.path.join(scratch, "build"))
                home = tempfile.mkdtemp(prefix="home-", dir=scratch)
                env = {k: v for k, v in os.environ.items()
                       if not k.startswith("XDG_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                env.update(PATH=build + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                           HOME=home)
                page_errors, page_skipped, page_ran = run_page(blocks, scratch, env, xserver,
                                                               netns)
                errors += page_errors
                skipped += page_skipped
                ran += page_ran
    finally:
        xserver.stop()

    print(f"doc test: {ran} blocks run, {len(skipped)} shown and not run:")
    for s in skipped:
        print(f"  {s}")
    for e in errors:
        print(f"FAILED {e}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
