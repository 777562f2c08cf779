#!/usr/bin/python3
"""The real program with an organization of 20,000 projects, on the accessibility bus: it signs
in against the demo platform (`--extra-projects`), shows the projects grid, keeps its GUI thread
free of long stretches while it does, and ends promptly on SIGTERM.

    test_many_projects_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT

The program's GUI-thread probe (ZEVURAR_GUI_PROBE) reports the stretch with the most GUI-thread
CPU time between two ticks of its 2 ms timer. The test build runs under the sanitizers, several
times slower than the shipped one, on a machine shared with other builds: the limit leaves room
for that and still fails a window that the list freezes for many seconds."""
import os
import queue
import signal
import subprocess
import sys
import threading
import time

import pyatspi

from atspi_app import (TIME_FACTOR, aim_at_demo_backend, app_environment, application_of, demo_platform, fail,
                       find, install_test_browser, press, press_action, qml_problems, sign_in, wait_for)

PROJECTS = 20000
# The first card: projects never opened come newest first, and the last generated one is newest.
FIRST_CARD = "Open Sample %05d" % PROJECTS
# Most GUI-thread CPU time in one stretch while the list loads and shows (the sanitizer build).
LONGEST_CPU_MS = 5000
# From SIGTERM to the end of the process (stretched by the time factor on a busy machine).
TERMINATION_LIMIT_S = 10 * TIME_FACTOR


class ProbeOutput:
    """The program's standard output, read on a thread so that the test never blocks on it. With
    the probe on, the program hands the pages it opens to its driver ("open URL"): the test's
    browser opens them, as the desktop would."""

    def __init__(self, stream, browser):
        self.lines = queue.Queue()
        self.browser = browser
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            line = line.strip()
            if line.startswith("open "):
                subprocess.Popen(["/usr/bin/python3", self.browser, line[len("open "):]])
                continue
            self.lines.put(line)

    def answer(self, prefix, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            try:
                line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                break
            if line.startswith(prefix):
                return line
        fail(f"no '{prefix}' from the program's probe within {limit} s")


def first_card(application):
    """The first card. A load that ran past the app's 30 s request limit (the sanitizer-built demo
    platform writing 20,000 projects on an oversubscribed machine) shows the load failure with its
    Reload, which is pressed, as a user would. While that reload runs the button is disabled and
    offers no press: the reload is left to run, however long it takes."""
    card = find(application, pyatspi.ROLE_PUSH_BUTTON, FIRST_CARD)
    if card is None and find(application, pyatspi.ROLE_PUSH_BUTTON, "Go to login") is not None:
        reload = find(application, pyatspi.ROLE_PUSH_BUTTON, "Reload")
        if press_action(reload) is not None:
            print("the load ran past its limit: Reload")
            press(reload)
    return card


def report(app, output, label):
    app.stdin.write(f"report {label}\n")
    app.stdin.flush()
    words = output.answer(f"probe {label} ", 60).split()
    return {words[i]: float(words[i + 1]) for i in range(2, len(words) - 1, 2)}


def main():
    app_executable, demo_executable, browser = sys.argv[1:4]
    with demo_platform(demo_executable, ["--extra-projects", str(PROJECTS)], ready_limit=60) as values:
        aim_at_demo_backend(values)
        install_test_browser(browser)
        pyatspi.Registry.getDesktop(0).childCount
        time.sleep(1)
        stderr_path = os.path.join(os.environ["HOME"], "app-stderr.txt")
        with open(stderr_path, "w") as stderr:
            app = subprocess.Popen([app_executable], env=app_environment(browser, {"ZEVURAR_GUI_PROBE": "1"}),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr, text=True)
        output = ProbeOutput(app.stdout, browser)
        try:
            application = wait_for("the app on the accessibility bus", lambda: application_of(app.pid))
            sign_in(app, application)
            # The sign-in and first tool check are not what is measured here.
            report(app, output, "signed-in")
            started = time.monotonic()
            wait_for("the first of the 20,000 cards", lambda: first_card(application), limit=240,
                     tree=lambda: application)
            shown_s = time.monotonic() - started
            figures = report(app, output, "projects")
            print(f"20,000 projects shown {shown_s:.1f} s after the main window; longest GUI-thread stretch "
                  f"{figures['longest-cpu-ms']:.0f} ms CPU ({figures['wall-ms']:.0f} ms wall), "
                  f"{figures['gaps-over-16ms']:.0f} stretches over 16 ms")
            if figures["longest-cpu-ms"] > LONGEST_CPU_MS:
                fail(f"the GUI thread worked {figures['longest-cpu-ms']:.0f} ms in one stretch "
                     f"(limit {LONGEST_CPU_MS} ms)")
            print("PASS: the window stays responsive with 20,000 projects")

            terminated = time.monotonic()
            app.send_signal(signal.SIGTERM)
            try:
                code = app.wait(TERMINATION_LIMIT_S)
            except subprocess.TimeoutExpired:
                fail(f"the program did not end within {TERMINATION_LIMIT_S} s of SIGTERM")
            print(f"SIGTERM ended the program after {time.monotonic() - terminated:.2f} s with exit code {code}")
            if code != 0:
                fail(f"the program ended with {code} on SIGTERM")
            print("PASS: SIGTERM ends the program promptly with 20,000 projects")
        finally:
            if app.poll() is None:
                app.kill()
                app.wait(10)
    with open(stderr_path) as printed:
        problems = qml_problems(printed.read())
    if problems:
        fail("the program printed QML problems:\n" + "\n".join(problems))


if __name__ == "__main__":
    main()
