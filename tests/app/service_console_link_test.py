#!/usr/bin/env python3
"""The "Управление службами" link of the real program, clicked as a person clicks it.

Runs inside a D-Bus session of its own (dbus-run-session), on a virtual X server of its own. The
program finds a terminal of this test's own first on its PATH (x-terminal-emulator, and xdg-open
where Cockpit's pages are installed) that records its process and runs until it is ended. The
controls are found through the accessibility bus and clicked with the mouse (xdotool).

- A terminal the link opened and the person closed again leaves nothing behind while the window
  stays open: no zombie. This test takes in the orphans of what it starts and reaps none of them
  (PR_SET_CHILD_SUBREAPER), as a system whose first process reaps nothing does.
- "Закрыть" ends the window while a terminal it opened still runs, and the program's output (a
  pipe, as a launcher or a shell reads it) ends with it, not when the terminal lets go.

Usage: dbus-run-session -- python3 service_console_link_test.py PROGRAM
"""
import ctypes
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

MAIN_WINDOW = "Tarvex Varnel: программа конфигурации"
PROMPT = "Varnel: ввод пароля"
SERVER_PAGE = "Серверные настройки"
LINK = "Управление службами"
PR_SET_CHILD_SUBREAPER = 36


def start_x_server():
    with tempfile.TemporaryFile() as display_file:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(display_file.fileno()), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[display_file.fileno()], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            display_file.seek(0)
            number = display_file.read().decode().strip()
            if number:
                return server, ":" + number
            time.sleep(0.05)
    server.kill()
    raise RuntimeError("no X server")


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


def process_state(pid):
    """The state letter of a process ("Z" for a zombie), or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def find(node, role, name, depth=0):
    if node is None or depth > 40:
        return None
    if node.getRole() == role and node.name == name:
        return node
    for index in range(node.childCount):
        found = find(node.getChildAtIndex(index), role, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    program = sys.argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    server, display = start_x_server()
    work = tempfile.mkdtemp()
    tools = os.path.join(work, "bin")
    os.mkdir(tools)
    pids = os.path.join(work, "terminals")
    for name in ("x-terminal-emulator", "xdg-open"):
        with open(os.path.join(tools, name), "w") as script:
            script.write(f'#!/bin/sh\necho $$ >> "{pids}"\nexec sleep 600\n')
        os.chmod(os.path.join(tools, name), 0o755)
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       ASAN_OPTIONS="detect_leaks=0", LANG="C.UTF-8", VARNEL_ROOT=os.path.join(work, "root"),
                       PATH=tools + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
    failures = []

    def expect(what, ok, detail=""):
        print(("ok: " if ok else "FAILED: ") + what + ("" if ok else f" ({detail})"))
        if not ok:
            failures.append(what)

    def xdotool(*arguments):
        return subprocess.run(["xdotool", *arguments], env=environment, capture_output=True, text=True).stdout

    def window(title):
        # A search that ends without an answer (a window going while it walks the tree) is
        # started again.
        def search():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                                   env=environment, capture_output=True, text=True).stdout.split()
            return found[0] if found else None
        return wait_until(search, 60)

    def terminals():
        try:
            with open(pids) as recorded:
                return [int(line) for line in recorded.read().split()]
        except OSError:
            return []

    child = subprocess.Popen([program], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    started = []
    try:
        prompt = window(PROMPT)
        if prompt is None:
            expect("the password prompt shows", False, "it never showed")
            return 1
        xdotool("windowfocus", "--sync", prompt)
        xdotool("key", "Return")  # a fresh store: the Administrator has no password yet
        main_window = window(MAIN_WINDOW)
        if main_window is None:
            expect("the main window shows", False, "it never showed")
            return 1

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(index)
                if candidate is not None and candidate.name == "TarvexWebConfig":
                    return candidate
            return None

        def click(role, name):
            node = wait_until(lambda: find(application(), role, name), 30)
            if node is None:
                return False
            place = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if place.width == 0:
                return False
            xdotool("mousemove", str(place.x + place.width // 2), str(place.y + place.height // 2), "click", "1")
            return True

        def click_link():
            # The link shows once the server page is on view.
            showing = lambda: (find(application(), pyatspi.ROLE_LABEL, LINK) is not None and
                               find(application(), pyatspi.ROLE_LABEL, LINK).queryComponent()
                               .getExtents(pyatspi.DESKTOP_COORDS).width > 0)
            if not click(pyatspi.ROLE_PAGE_TAB, SERVER_PAGE) or not wait_until(showing, 30):
                return None
            before = len(terminals())
            click(pyatspi.ROLE_LABEL, LINK)
            found = wait_until(lambda: len(terminals()) > before, 30)
            return terminals()[-1] if found else None

        first = click_link()
        expect("the link opens a terminal", first is not None, "none started")
        if first is None:
            return 1
        started.append(first)
        os.kill(first, signal.SIGTERM)  # the person closes the terminal
        gone = wait_until(lambda: process_state(first) is None, 10)
        expect("a closed terminal leaves nothing behind while the window stays open", gone,
               f"its process is in state {process_state(first)}")
        expect("the window still runs", child.poll() is None, f"it ended with {child.poll()}")

        second = click_link()
        expect("the link opens a terminal again", second is not None, "none started")
        if second is not None:
            started.append(second)
        xdotool("windowfocus", "--sync", main_window)
        xdotool("key", "shift+Tab", "key", "space")  # "Закрыть", the last control
        try:
            code = child.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        expect("\"Закрыть\" ends the program with code 0", code == 0, f"code {code}")
        ended = select.select([child.stdout], [], [], 5)[0] and not child.stdout.read()
        still = second is not None and process_state(second) not in (None, "Z")
        expect("the program's output ends with it while the terminal it opened runs on", bool(ended) and still,
               "the output stayed open" if not ended else "the terminal did not run on")
        return 1 if failures else 0
    finally:
        for pid in started:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if child.poll() is None:
            child.kill()
            child.wait()
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
