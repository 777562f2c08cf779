#!/usr/bin/python3
"""Drives the real program the way assistive technology does on Linux: over the accessibility
bus (AT-SPI). It finds the sign-in button by role and name, presses it, lets the demo platform
sign the user in, sees the window leave the sign-in screen for the main window, and opens the
organization switcher, which lists the demo platform's organizations.

    test_sign_in_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT

Runs inside dbus-run-session and xvfb-run (see tests/e2e/CMakeLists.txt), with a fresh HOME.
The app is aimed at the demo platform through a workspace context file, which names the
backend to talk to."""
import json
import os
import subprocess
import sys
import time

import pyatspi

SIGN_IN = "Sign in with Wendmark account"
SWITCH_ORGANIZATION = "Switch organization"
# The demo platform's organizations (tools/demo-platform/demo_catalog.cpp).
DEMO_ORGANIZATIONS = ["Nordlicht Labs", "Küstenwerk GmbH"]
LIMIT_S = 60
# A first run checks every tool on this machine before the main window shows.
MAIN_WINDOW_LIMIT_S = 240


def dump(node, depth=0, out=None):
    """The tree as role and name, for the failure message."""
    out = [] if out is None else out
    if node is None or depth > 40:
        return out
    out.append("  " * depth + f"{node.getRoleName()} '{node.name}'")
    for index in range(node.childCount):
        dump(node.getChildAtIndex(index), depth + 1, out)
    return out


def wait_for(what, condition, limit=LIMIT_S, tree=None):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    shown = "\n".join(dump(tree())) if tree else ""
    raise SystemExit(f"FAIL: {what} within {limit} s\n{shown}")


def start_demo_platform(executable):
    process = subprocess.Popen([executable, "--quiet"], stdout=subprocess.PIPE, text=True)
    values = {}
    end = time.monotonic() + 20
    for line in process.stdout:
        line = line.strip()
        if line == "ready":
            return process, values
        if "=" in line:
            key, value = line.split("=", 1)
            values[key] = value
        if time.monotonic() > end:
            break
    process.kill()
    raise SystemExit("FAIL: the demo platform did not start")


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:
            continue
    return None


def find(root, role, name):
    # The screens are replaced as routes change: read the tree afresh, not from the cache.
    root.clear_cache()
    return pyatspi.findDescendant(root, lambda node: node is not None and node.getRole() == role and node.name == name
                                  and node.getState().contains(pyatspi.STATE_SHOWING))


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == "Press":
            action.doAction(index)
            return
    raise SystemExit(f"FAIL: '{node.name}' has no Press action")


def main():
    app_executable, demo_executable, browser = sys.argv[1:4]
    demo, values = start_demo_platform(demo_executable)
    app = None
    try:
        home = os.environ["HOME"]
        folder = os.path.join(home, "Library", "Application Support", "corvana")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "workspace-context.json"), "w") as context:
            json.dump({"workspacePlatformId": "ws-demo", "backendUrl": values["BACKEND_BASE_URL"]}, context)

        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                           BROWSER=browser, ZEVURAR_APPEARANCE="light", LANG="en_US.UTF-8", LANGUAGE="en")
        environment.pop("QT_QUICK_BACKEND", None)
        app = subprocess.Popen([app_executable], env=environment)

        application = wait_for("the app on the accessibility bus", lambda: application_of(app.pid))
        button = wait_for("the sign-in button", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, SIGN_IN),
                          tree=lambda: application)
        press(button)
        wait_for("the window to leave the sign-in screen",
                 lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, SIGN_IN) is None
                 and find(application, pyatspi.ROLE_HEADING, "Welcome!") is None, tree=lambda: application)
        if app.poll() is not None:
            raise SystemExit(f"FAIL: the app ended with {app.returncode}")
        print("PASS: signed in through the accessibility bus")

        # The main window: the projects page, and the switcher lists the demo organizations.
        wait_for("the main window's projects page", lambda: find(application, pyatspi.ROLE_HEADING, "Projects"),
                 limit=MAIN_WINDOW_LIMIT_S, tree=lambda: application)
        organization = wait_for("the organization button", lambda: next(
            (node for name in DEMO_ORGANIZATIONS
             if (node := find(application, pyatspi.ROLE_PUSH_BUTTON, name)) is not None), None),
            tree=lambda: application)
        press(organization)
        wait_for("the organization switcher", lambda: find(application, pyatspi.ROLE_DIALOG, SWITCH_ORGANIZATION),
                 tree=lambda: application)
        for name in DEMO_ORGANIZATIONS:
            wait_for(f"'{name}' in the switcher", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, name),
                     tree=lambda: application)
        print("PASS: the main window lists the demo organizations in the switcher")
    finally:
        if app is not None and app.poll() is None:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
        demo.terminate()
        demo.wait(10)


if __name__ == "__main__":
    main()
