"""What the tests that drive the real program over the accessibility bus (AT-SPI) share: the
demo platform, the test browser as the user's handler of http, the app started on the bus, and
finding and pressing nodes by role and name, as assistive technology does on Linux.

The tests run inside dbus-run-session and xvfb-run (see tests/e2e/CMakeLists.txt), with a
fresh HOME."""
import contextlib
import json
import os
import stat
import subprocess
import time

import pyatspi
from gi.repository import GLib

# One factor stretches every wait on a busy machine, as for the other tests
# (ZEVURAR_TEST_TIME_FACTOR; it never shortens a wait).
try:
    TIME_FACTOR = max(1.0, float(os.environ.get("ZEVURAR_TEST_TIME_FACTOR", "1")))
except ValueError:
    TIME_FACTOR = 1.0

SIGN_IN = "Sign in with Wendmark account"
PROJECTS = "Projects"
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


def fail(message):
    raise SystemExit(f"FAIL: {message}")


def wait_for(what, condition, limit=LIMIT_S, tree=None):
    limit *= TIME_FACTOR
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            value = condition()
        except GLib.Error:
            # The program is busy and did not answer the bus in time: not yet.
            value = None
        if value:
            return value
        time.sleep(0.2)
    shown = "\n".join(dump(tree())) if tree else ""
    fail(f"{what} within {limit} s\n{shown}")


@contextlib.contextmanager
def demo_platform(executable, arguments=(), ready_limit=20):
    """The demo platform on a free loopback port while the block runs; yields the build settings
    it prints (BACKEND_BASE_URL, GIT_API_BASE_URL, ...). `ready_limit` is in seconds before the
    time factor: a platform asked for many projects builds their repositories first."""
    process = subprocess.Popen([executable, "--quiet", *arguments], stdout=subprocess.PIPE, text=True)
    try:
        values = {}
        end = time.monotonic() + ready_limit * TIME_FACTOR
        for line in process.stdout:
            line = line.strip()
            if line == "ready":
                break
            if "=" in line:
                key, value = line.split("=", 1)
                values[key] = value
            if time.monotonic() > end:
                fail(f"the demo platform was not ready within {ready_limit * TIME_FACTOR:g} s")
        else:
            fail("the demo platform did not start")
        yield values
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def aim_at_demo_backend(values):
    """Points the shipped program at the demo backend as a workspace does: through its context
    file, which names the backend to talk to."""
    folder = os.path.join(os.environ["HOME"], "Library", "Application Support", "corvana")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "workspace-context.json"), "w") as context:
        json.dump({"workspacePlatformId": "ws-demo", "backendUrl": values["BACKEND_BASE_URL"]}, context)


def install_test_browser(browser):
    """The sign-in page goes to the test's browser: the default handler of http for this user."""
    home = os.environ["HOME"]
    data_home = os.environ.get("XDG_DATA_HOME", os.path.join(home, ".local", "share"))
    config_home = os.environ.get("XDG_CONFIG_HOME", os.path.join(home, ".config"))
    os.makedirs(os.path.join(data_home, "applications"), exist_ok=True)
    os.makedirs(config_home, exist_ok=True)
    with open(os.path.join(data_home, "applications", "zevurar-test-browser.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec=/usr/bin/python3 {browser} %u\nMimeType=x-scheme-handler/http;\n")
    with open(os.path.join(config_home, "mimeapps.list"), "w") as handlers:
        handlers.write("[Default Applications]\nx-scheme-handler/http=zevurar-test-browser.desktop\n")


# What the app starts for the user by name from PATH that opens a window of its own or waits for
# one (the programs of its process requests): the terminal (a project's folder, the terminal AI
# tools, Homebrew's install by hand or after a refused administrator step) and the opener (files
# and folders in the file manager, the desktop AI apps' links; Qt hands it web pages too). Every
# walk finds their stand-ins first on PATH, so that no walk depends on what this machine has: a
# real terminal would open on the test's display, and an install would wait for it. The
# terminal writes down what it was asked to run, and runs none of it; the opener hands web pages
# to the test's browser and writes down the rest. Editors are found and started from PATH as
# well: the walks that open a project put their own fakes first (test_clone_atspi.fake_editors).
# The administrator dialog (pkexec) is started by its fixed path, never from PATH; no walk
# reaches it, since the test build pins no Homebrew installer to run with it.
TERMINAL_STAND_IN = """#!/bin/sh
printf '%s\\t%s\\n' "$(pwd)" "$*" >> "{record}"
exit 0
"""
OPENER_STAND_IN = """#!/bin/sh
case "$1" in
  http://*|https://*) exec /usr/bin/python3 "{browser}" "$1" ;;
esac
printf '%s\\n' "$*" >> "{record}"
exit 0
"""
STAND_INS = {"x-terminal-emulator": (TERMINAL_STAND_IN, "terminal-starts"), "xdg-open": (OPENER_STAND_IN, "opened")}


def stand_in_folder():
    return os.path.join(os.environ["HOME"], "stand-ins")


def stand_in_record(program):
    """The file the stand-in of `program` writes a line to for each start."""
    return os.path.join(stand_in_folder(), STAND_INS[program][1])


def write_stand_ins(browser):
    folder = stand_in_folder()
    os.makedirs(folder, exist_ok=True)
    for program, (script, record) in STAND_INS.items():
        path = os.path.join(folder, program)
        with open(path, "w") as stand_in:
            stand_in.write(script.replace("{record}", os.path.join(folder, record)).replace("{browser}", browser))
        os.chmod(path, stat.S_IRWXU)
    return folder


def app_environment(browser, extra=None):
    """The program's environment: the accessibility bus on, the test's browser, English, and
    the stand-ins first on PATH (after `extra`, which may set PATH)."""
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       BROWSER=browser, ZEVURAR_APPEARANCE="light", LANG="en_US.UTF-8", LANGUAGE="en")
    environment.pop("QT_QUICK_BACKEND", None)
    environment.update(extra or {})
    environment["PATH"] = write_stand_ins(browser) + os.pathsep + environment.get("PATH", os.defpath)
    return environment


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
    """The showing node of that role and name, or None. Screens are replaced as routes change:
    the tree is read afresh, not from the cache."""
    root.clear_cache()
    return pyatspi.findDescendant(root, lambda node: node is not None and node.getRole() == role and node.name == name
                                  and node.getState().contains(pyatspi.STATE_SHOWING))


def texts_below(node):
    """The names of the node and everything below it, for checking what a dialog says."""
    node.clear_cache()
    names = []

    def walk(child, depth):
        if child is None or depth > 40:
            return
        # Lists build their rows after they are first read: no count read before may stay.
        child.clear_cache()
        if child.name:
            names.append(child.name)
        for index in range(child.childCount):
            walk(child.getChildAtIndex(index), depth + 1)

    walk(node, 0)
    return names


def press_action(node):
    """The node's Press action as (action, index), or None: a control offers none while it is
    disabled, and a control that is gone offers nothing."""
    if node is None:
        return None
    try:
        node.clear_cache()
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == "Press":
                return action, index
    except (NotImplementedError, GLib.Error):
        pass
    return None


# What watches every action a walk takes (each press over the bus, each key): an object with
# `before(action)` and `after(action)`, which a driver adds while it runs (the keyboard audit's
# check that the focus rests on a control of the window), so that every step of every walk is
# checked without naming the steps.
ACTION_WATCHERS = []


@contextlib.contextmanager
def watched(action):
    """Runs one action of a walk between its watchers' checks; `action` says what it is."""
    for watcher in list(ACTION_WATCHERS):
        watcher.before(action)
    yield
    for watcher in list(ACTION_WATCHERS):
        watcher.after(action)


def press(target, limit=10):
    """Presses a node's Press action. A control offers none while it is disabled (a sidebar
    button while the session is still loading), so the press waits for it, as a user would.
    `target` is the node, or a function that finds it: a view built again while the press
    waits replaces its buttons, and the one found first then offers nothing."""
    end = time.monotonic() + limit * TIME_FACTOR
    while True:
        node = target() if callable(target) else target
        found = press_action(node)
        if found is not None:
            action, index = found
            with watched(f"pressing '{node.name}' over the bus"):
                try:
                    action.doAction(index)
                except GLib.Error as error:
                    # The press reached the program, which answers only once what it started
                    # has built (a section's view can take longer than the bus waits on a busy
                    # machine); what it did is checked by waiting for its result.
                    if "Did not receive a reply" not in str(error):
                        raise
            return
        if time.monotonic() > end:
            name = node.name if node is not None else "the control"
            fail(f"'{name}' has no Press action")
        time.sleep(0.2)


# What the program must never print: QML that failed to build, a script error, a binding that
# feeds itself, a style that could not be set.
QML_PROBLEMS = ("Cannot instantiate", "TypeError", "ReferenceError", "Binding loop", "binding loop", "QQuickStyle",
                "qrc:/Zevurar/")


def qml_problems(text):
    """The lines of the program's output that report a QML warning or error."""
    return [line for line in text.splitlines() if any(problem in line for problem in QML_PROBLEMS)]


@contextlib.contextmanager
def reported_walk(app, log_path, appearance, visited, started=None):
    """Runs a walk's steps: when one fails, prints the program's last output (`log_path`) and how
    it ended; in any case lists the steps `visited` and the QML problems the program printed."""
    started = time.monotonic() if started is None else started
    try:
        yield
    except BaseException:
        with open(log_path, errors="replace") as output:
            print("The program's last output:\n" + "".join(output.readlines()[-60:]))
        if app.poll() is not None:
            print(f"The program ended with {app.returncode}")
        raise
    finally:
        print(f"Walked in {appearance} ({time.monotonic() - started:.0f} s):")
        for step in visited:
            print(f"  {step}")
        with open(log_path, errors="replace") as output:
            problems = qml_problems(output.read())
        if problems:
            print("QML problems the program printed:\n" + "\n".join(problems))


def focus_main_window(title="Wendmark Zevurar"):
    """Gives the main window the keyboard focus, as a window manager does when the user clicks
    it: the test display runs none, and Qt Quick hands keys only to the window it was told is
    active."""
    subprocess.run(["xdotool", "search", "--sync", "--limit", "1", "--name", f"^{title}$", "windowfocus", "--sync"],
                   capture_output=True, timeout=30, check=False)


def press_key(key):
    """A key (an X keysym name) pressed and released on the keyboard, as the user does, and
    delivered to the main window with the keyboard focus. Sent through XTest by xdotool: the
    accessibility registry's own key synthesis runs outside the test display here."""
    focus_main_window()
    with watched(f"the key {key}"):
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], capture_output=True, timeout=30, check=True)


ESCAPE = "Escape"


@contextlib.contextmanager
def running_app(command, environment, stderr=None):
    """The program started on the accessibility bus; yields the process and its application
    node, and ends the program afterwards. `stderr`, an open file, receives what it prints
    there."""
    # The accessibility bus and its registry start on first use; have them running before the
    # app starts, so the app's bridge finds them while it builds its first views.
    pyatspi.Registry.getDesktop(0).childCount
    time.sleep(1)
    app = subprocess.Popen(command, env=environment, stderr=stderr)
    try:
        application = wait_for("the app on the accessibility bus", lambda: application_of(app.pid))
        yield app, application
    finally:
        if app.poll() is None:
            app.terminate()
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()


def sign_in(app, application):
    """Presses the sign-in button and waits for the main window's projects page."""
    button = wait_for("the sign-in button", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, SIGN_IN),
                      tree=lambda: application)
    press(button)
    wait_for("the window to leave the sign-in screen",
             lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, SIGN_IN) is None
             and find(application, pyatspi.ROLE_HEADING, "Welcome!") is None, tree=lambda: application)
    if app.poll() is not None:
        fail(f"the app ended with {app.returncode}")
    print("PASS: signed in through the accessibility bus")
    wait_for("the main window's projects page", lambda: find(application, pyatspi.ROLE_HEADING, PROJECTS),
             limit=MAIN_WINDOW_LIMIT_S, tree=lambda: application)
