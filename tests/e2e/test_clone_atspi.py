#!/usr/bin/python3
"""Clones a demo project through the real window, over the accessibility bus: signs in, opens
the Polarstern card's details by its "More" button, presses "Clone project", lets the clone run
behind its progress dialog against the demo platform's GitLab, and then presses the card's
"Open" button, which now starts the editor in the cloned folder instead of cloning, and the
card moves under "Today".

    test_clone_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT

APP is the program with its build settings taken from the environment (demo_settings_host.cpp),
so that it talks to this run's demo platform as `scripts/run` does; the GitLab token goes to the
credential helper next to it, in the test's keyring. The editors (Cursor, the default tool, and
VS Code, which the app also asks about its extensions) are fakes on PATH that write down what
they were started with."""
import os
import stat
import sys
import time

import pyatspi

from atspi_app import (app_environment, demo_platform, dump, fail, find, install_test_browser, press, running_app,
                       sign_in, texts_below, wait_for)

PROJECT = "Polarstern"
REPOSITORIES = ["polarstern-app", "polarstern-api"]
CLONE_LIMIT_S = 180

FAKE_EDITOR = """#!/bin/sh
# Answers the tool check, and otherwise writes down its name and arguments: a line for each
# start, separated by tabs.
if [ "$1" = "--version" ]; then
  printf '1.96.0\\n0000000\\nx64\\n'
  exit 0
fi
tab="$(printf '\\t')"
line="$(basename "$0")$tab"
for argument in "$@"; do line="$line$argument$tab"; done
printf '%s\\n' "$line" >> "{record}"
"""


def fake_editors(folder):
    os.makedirs(folder, exist_ok=True)
    record = os.path.join(folder, "editor-starts")
    for name in ("cursor", "code"):
        path = os.path.join(folder, name)
        with open(path, "w") as script:
            script.write(FAKE_EDITOR.replace("{record}", record))
        os.chmod(path, stat.S_IRWXU)
    return record


def editor_starts(record):
    """Each start of a fake editor as its name followed by its arguments."""
    if not os.path.exists(record):
        return []
    with open(record) as lines:
        return [line.rstrip("\n").rstrip("\t").split("\t") for line in lines]


def opened_in_editor(record, folder):
    return any(os.path.realpath(start[-1]) == os.path.realpath(folder)
               for start in editor_starts(record) if len(start) > 1)


def cloned_folder(home):
    """The project folder once both repositories are checked out, else None."""
    for root, folders, _ in os.walk(home):
        if all(os.path.isfile(os.path.join(root, name, "README.md")) or
               os.path.isdir(os.path.join(root, name, ".git")) for name in REPOSITORIES):
            return root
        folders[:] = [name for name in folders if not name.startswith(".") and name not in REPOSITORIES]
    return None


def shown_message(application):
    """The text of the message bar when it shows one, else None."""
    application.clear_cache()
    alert = pyatspi.findDescendant(application, lambda node: node is not None and node.getRole() == pyatspi.ROLE_ALERT
                                   and bool(node.name) and node.getState().contains(pyatspi.STATE_SHOWING))
    return alert.name if alert is not None else None


def press_if_showing(application, role, name):
    node = find(application, role, name)
    if node is not None:
        press(node)
    return node is not None


def main():
    app_executable, demo_executable, browser = sys.argv[1:4]
    with demo_platform(demo_executable) as values:
        home = os.environ["HOME"]
        install_test_browser(browser)
        record = fake_editors(os.path.join(home, "fake-bin"))
        settings = {f"ZEVURAR_E2E_SETTING_{key}": value for key, value in values.items() if key != "BASE_URL"}
        settings["PATH"] = os.path.join(home, "fake-bin") + ":/usr/bin:/bin"
        with running_app([app_executable], app_environment(browser, settings)) as (app, application):
            sign_in(app, application)
            tree = lambda: application  # noqa: E731

            more = wait_for(f"the card of {PROJECT}",
                            lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, f"More {PROJECT}"), tree=tree)
            press(more)
            clone = wait_for("the details' clone action",
                             lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, "Clone project"), tree=tree)
            press(clone)

            # The demo project asks for tools this machine lacks: the clone goes on without them.
            progress_title = f"Clone {PROJECT}"
            wait_for("the missing-tools question or the progress dialog",
                     lambda: press_if_showing(application, pyatspi.ROLE_PUSH_BUTTON, "Clone anyway")
                     or find(application, pyatspi.ROLE_DIALOG, progress_title), tree=tree)

            # A clone from the loopback demo can end within a poll, so the progress dialog may
            # come and go unseen: the clone is done once the dialog is gone and the repositories
            # are on disk. A dialog left with Close, or a message instead, is a failure.
            def clone_finished():
                dialog = find(application, pyatspi.ROLE_DIALOG, progress_title)
                if dialog is not None:
                    if find(dialog, pyatspi.ROLE_PUSH_BUTTON, "Close") is not None:
                        fail("the clone ended without success:\n" + "\n".join(texts_below(dialog)))
                    return None
                message = shown_message(application)
                if message:
                    fail(f"the clone stopped with a message: {message}")
                return cloned_folder(home)

            folder = wait_for("the clone to finish", clone_finished, limit=CLONE_LIMIT_S, tree=tree)
            print(f"PASS: the clone checked out {', '.join(REPOSITORIES)} in {os.path.relpath(folder, home)}")

            # Cloned, the card's Open starts the editor in the project's folder.
            wait_for("the projects page again", lambda: find(application, pyatspi.ROLE_PUSH_BUTTON, f"Open {PROJECT}"),
                     tree=tree)
            press(find(application, pyatspi.ROLE_PUSH_BUTTON, f"Open {PROJECT}"))
            end = time.monotonic() + 60
            while not opened_in_editor(record, folder) and time.monotonic() < end:
                if press_if_showing(application, pyatspi.ROLE_PUSH_BUTTON, "Open anyway"):
                    continue
                if find(application, pyatspi.ROLE_DIALOG, progress_title) is not None:
                    fail("Open cloned the project again")
                time.sleep(0.2)
            if not opened_in_editor(record, folder):
                fail(f"the editor was not started in {folder} within 60 s; its starts: {editor_starts(record)}\n"
                     + "\n".join(dump(application)))
            wait_for("the card under the projects opened today",
                     lambda: find(application, pyatspi.ROLE_HEADING, "Today"), tree=tree)
            print("PASS: the cloned project opens in the editor and counts as opened today")


if __name__ == "__main__":
    main()
