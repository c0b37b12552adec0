#!/usr/bin/env python3
"""The report access editor's list as a screen reader meets it: through the AT-SPI bus.

Runs inside a D-Bus session of its own (dbus-run-session), on a virtual X server of its own:
starts the real dialog (RepAccessAtspiChild) for a user who may open no report, finds its report
list through pyatspi as Orca would, ticks one fuel report through the row's own action, and
checks what a screen reader learns: an event on the bus that the group "Отчеты по ГСМ" changed
to partly ticked ("indeterminate", or where the bridge sends no event for that state, its
description "частично"), the rows' states read afterwards, and the same back to unticked.

Usage: dbus-run-session -- python3 atspi_report_list_test.py CHILD_PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

GROUP = "Отчеты по ГСМ"
REPORT = "    Поступления топлива"  # a report of that group, as its row shows it, indented
OTHER_GROUP = "Отчеты по магазину"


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


def find_application(name, deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    return None


def find_rows(node, found, depth=0):
    if node is None or depth > 30:
        return
    if node.getRole() == pyatspi.ROLE_LIST_ITEM:
        found[node.name] = node
    for index in range(node.childCount):
        find_rows(node.getChildAtIndex(index), found, depth + 1)


def main():
    child_program = sys.argv[1]
    server, display = start_x_server()
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       ASAN_OPTIONS="detect_leaks=0", LANG="C.UTF-8")
    child = subprocess.Popen([child_program, "NoAccess"], env=environment)
    failures = []
    try:
        application = find_application("RepAccessAtspiChild", time.monotonic() + 60)
        if application is None:
            print("FAILED: the dialog never reached the accessibility bus", file=sys.stderr)
            return 1
        rows = {}
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and GROUP not in rows:
            rows.clear()
            find_rows(application, rows)
            time.sleep(0.2)

        def expect(what, actual, wanted):
            print(("ok: " if actual == wanted else "FAILED: ") + f"{what}: {actual!r}" +
                  ("" if actual == wanted else f", want {wanted!r}"))
            if actual != wanted:
                failures.append(what)

        def reads(name):
            row = rows.get(name)
            if row is None:
                failures.append(f"no list item {name!r}")
                print(f"FAILED: no list item {name!r}")
                return None
            states = row.getState()
            return (states.contains(pyatspi.STATE_CHECKED), states.contains(pyatspi.STATE_INDETERMINATE),
                    row.description)

        # What the bus tells of the group while one of its reports is toggled.
        events = []

        def on_event(event):
            try:
                if event.source.name == GROUP:
                    events.append((event.type, event.detail1))
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_event, "object:state-changed", "object:property-change")

        def toggle(name):
            events.clear()
            rows[name].queryAction().doAction(0)
            loop = GLib.MainLoop()
            GLib.timeout_add(2000, loop.quit)
            loop.run()
            return list(events)

        if GROUP in rows and REPORT in rows:
            expect("before: the group reads as unticked", reads(GROUP), (False, False, ""))
            told = toggle(REPORT)
            expect("the bus tells that the group is now partly ticked",
                   ("object:state-changed:indeterminate", 1) in told or
                   ("object:property-change:accessible-description" in [kind for kind, _ in told] and
                    rows[GROUP].description == "частично"), True)
            checked, indeterminate, description = reads(GROUP)
            expect("the group reads as partly ticked", indeterminate or description == "частично", True)
            expect("the group is not read as ticked", checked, False)
            print(f"   (indeterminate state: {indeterminate}, description: {description!r})")
            expect("the ticked report reads as ticked", reads(REPORT), (True, False, ""))
            expect("another group reads as unticked", reads(OTHER_GROUP), (False, False, ""))
            told = toggle(REPORT)
            expect("the bus tells that the group is unticked again",
                   ("object:state-changed:indeterminate", 0) in told or
                   "object:property-change:accessible-description" in [kind for kind, _ in told], True)
            expect("after: the group reads as unticked", reads(GROUP), (False, False, ""))
        else:
            failures.append("rows not found")
            print(f"FAILED: rows not found (found: {sorted(rows)[:8]})")
        return 1 if failures else 0
    finally:
        child.kill()
        child.wait()
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
