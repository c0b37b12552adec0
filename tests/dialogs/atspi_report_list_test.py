#!/usr/bin/env python3
"""The report access editor's list as a screen reader meets it: through the AT-SPI bus.

Runs inside a D-Bus session of its own (dbus-run-session), on a virtual X server of its own,
and starts the real dialog (RepAccessAtspiChild) twice. For a user who may open one fuel report,
the group "Отчеты по ГСМ" reads at once as partly ticked: the state "indeterminate" (not
"checked") and the description "частично". For a user who may open no report, one fuel report is
ticked through the row's own action, as Orca would: the bus tells that the group's state and
description changed (the toolkit's bridge sends "checked" events only, never "indeterminate"
ones, so the description's change is what announces it), and the group then reads as partly
ticked; unticking the report again makes the group read as unticked.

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


def open_dialog(child_program, environment, reports):
    """The dialog for a user with the given report access text, and its rows by name."""
    child = subprocess.Popen([child_program, reports], env=environment)
    application = find_application("RepAccessAtspiChild", time.monotonic() + 60)
    rows = {}
    deadline = time.monotonic() + 30
    while application is not None and time.monotonic() < deadline and GROUP not in rows:
        rows.clear()
        find_rows(application, rows)
        time.sleep(0.2)
    return child, rows


def close_dialog(child):
    child.kill()
    child.wait()


def main():
    child_program = sys.argv[1]
    server, display = start_x_server()
    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       ASAN_OPTIONS="detect_leaks=0", LANG="C.UTF-8")
    failures = []

    def expect(what, actual, wanted):
        print(("ok: " if actual == wanted else "FAILED: ") + f"{what}: {actual!r}" +
              ("" if actual == wanted else f", want {wanted!r}"))
        if actual != wanted:
            failures.append(what)

    # What a screen reader reads of a row: (checked, indeterminate, description).
    def reads(rows, name):
        row = rows.get(name)
        if row is None:
            failures.append(f"no list item {name!r}")
            print(f"FAILED: no list item {name!r}")
            return None
        states = row.getState()
        return (states.contains(pyatspi.STATE_CHECKED), states.contains(pyatspi.STATE_INDETERMINATE),
                row.description)

    unticked = (False, False, "")
    partly = (False, True, "частично")
    ticked = (True, False, "")
    try:
        # A user who may open one fuel report: the dialog opens with that group partly ticked.
        child, rows = open_dialog(child_program, environment, "1.2;")
        try:
            if GROUP in rows and REPORT in rows:
                expect("opened partly ticked: the group reads as indeterminate", reads(rows, GROUP), partly)
                expect("opened partly ticked: its report reads as ticked", reads(rows, REPORT), ticked)
                expect("opened partly ticked: another group reads as unticked", reads(rows, OTHER_GROUP), unticked)
            else:
                failures.append("rows not found")
                print(f"FAILED: rows not found (found: {sorted(rows)[:8]})")
        finally:
            close_dialog(child)

        # A user who may open no report; one fuel report is ticked through the row's own action
        # and then unticked again.
        child, rows = open_dialog(child_program, environment, "NoAccess")
        try:
            if GROUP not in rows or REPORT not in rows:
                failures.append("rows not found")
                print(f"FAILED: rows not found (found: {sorted(rows)[:8]})")
                return 1

            # What the bus tells of the group while one of its reports is toggled.
            events = []

            def on_event(event):
                try:
                    if event.source.name == GROUP:
                        events.append((event.type, event.detail1))
                except Exception:
                    pass

            pyatspi.Registry.registerEventListener(on_event, "object:state-changed", "object:property-change")

            # Toggles the row and gathers the group's events until the group reads as wanted
            # (or a deadline passes).
            def toggle(name, wanted):
                events.clear()
                rows[name].queryAction().doAction(0)
                loop = GLib.MainLoop()
                deadline = time.monotonic() + 10

                def check():
                    told = ("object:property-change:accessible-description" in [kind for kind, _ in events])
                    if (told and reads(rows, GROUP) == wanted) or time.monotonic() > deadline:
                        loop.quit()
                        return False
                    return True

                GLib.timeout_add(50, check)
                loop.run()
                return list(events)

            expect("before: the group reads as unticked", reads(rows, GROUP), unticked)
            told = toggle(REPORT, partly)
            print(f"   (the bus told of the group: {told})")
            expect("the bus tells that the group's state changed", ("object:state-changed:checked", 0) in told, True)
            expect("the bus tells that the group's description changed",
                   "object:property-change:accessible-description" in [kind for kind, _ in told], True)
            expect("the group reads as partly ticked (indeterminate, not checked)", reads(rows, GROUP), partly)
            expect("the ticked report reads as ticked", reads(rows, REPORT), ticked)
            expect("another group reads as unticked", reads(rows, OTHER_GROUP), unticked)
            told = toggle(REPORT, unticked)
            expect("the bus tells that the group is unticked again",
                   "object:property-change:accessible-description" in [kind for kind, _ in told], True)
            expect("after: the group reads as unticked", reads(rows, GROUP), unticked)
        finally:
            close_dialog(child)
        return 1 if failures else 0
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
