#!/usr/bin/python3
"""Walks a project's code-server through the real program over the accessibility bus and the
keyboard, in one appearance, with the demo's stand-ins of the developer tools on PATH as
scripts/run has them: signs in, switches remote development on in local mode, starts a
project's code-server from its card (the card then offers "Stop code server" and an enabled
"Open"), opens it (the browser is handed the code-server's address, which serves the running
project), stops and starts it again with Tab and Space or Enter, sees the missing-tools dialog
for a project whose tools the demo lacks, and switches remote development off. It fails on any
QML warning or error the program prints.

    test_remote_code_server_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT DEMO_WK_DIR DEMO_TOOLS_DIR dark|light

APP is the program with its build settings taken from the environment (demo_settings_host.cpp),
so that the command-line tool installs from this run's demo platform; DEMO_WK_DIR holds the
demo's remote-development stand-in of `wk`; DEMO_TOOLS_DIR the demo's developer-tool stand-ins
(its bin/ goes on PATH, its prepare-home.sh prepares the test's HOME)."""
import os
import subprocess
import sys

import pyatspi

from atspi_app import (ESCAPE, app_environment, demo_platform, fail, find, install_test_browser, press, press_key,
                       reported_walk, running_app, sign_in, texts_below)
from test_walk_atspi import Walk

SECTION = "Remote development"
ORGANIZATION_SLUG = "nordlicht-labs"
# A web project: the demo's stand-ins provide every tool it needs.
READY = ("Fjord Dashboard", "fjord-dashboard", "fjord-web")
# A Flutter app: asdf's Flutter and Java plug-ins are not in the demo.
LACKING = "Polarstern"
MISSING_TOOLS = "Missing developer tools"
START = "Start code server"
STOP = "Stop code server"
ACTIONS = (START, STOP, "Starting", "Clone")
OPEN = "Open"
TABS = 120


def prepare_home(home, tools_dir):
    """The demo's stand-ins set up in this HOME, and the web project checked out, as a user has
    it after cloning: its card then offers the start, not the clone."""
    subprocess.run(["/bin/bash", os.path.join(tools_dir, "prepare-home.sh"), home], check=True, timeout=60)
    name, slug, repository = READY
    checkout = os.path.join(home, "Documents", "Wendmark", ORGANIZATION_SLUG, slug, repository)
    os.makedirs(checkout)
    identity = dict(os.environ, GIT_AUTHOR_NAME="Dana Demo", GIT_AUTHOR_EMAIL="dana@example.invalid",
                    GIT_COMMITTER_NAME="Dana Demo", GIT_COMMITTER_EMAIL="dana@example.invalid")
    for command in (["git", "init", "-q", "-b", "main"], ["git", "commit", "-q", "--allow-empty", "-m", "Start"]):
        subprocess.run(command, cwd=checkout, env=identity, check=True, timeout=60)


class CodeServerWalk(Walk):
    def __init__(self, app, application, log_path, home, record):
        super().__init__(app, application, log_path, home)
        self.record = record

    def card(self, project):
        """The card's open and action buttons. The card is a grouping named after the project
        (Qt announces groupings as panels); its buttons are told apart by what their names
        contain, so that a name which also says the project serves as well."""
        pane = self.pane(SECTION)
        if pane is None:
            return None
        card = pyatspi.findDescendant(pane, lambda node: node is not None and node.name == project
                                      and node.getRole() in (pyatspi.ROLE_GROUPING, pyatspi.ROLE_PANEL))
        if card is None:
            return None
        card.clear_cache()
        buttons = pyatspi.findAllDescendants(card, lambda node: node is not None
                                             and node.getRole() == pyatspi.ROLE_PUSH_BUTTON)
        opener = next((node for node in buttons if OPEN in node.name), None)
        action = next((node for node in buttons if any(label in node.name for label in ACTIONS)), None)
        return (opener, action) if opener is not None and action is not None else None

    def action(self, project):
        """The card's action button, or None while the card is not on the bus."""
        found = self.card(project)
        return found[1] if found is not None else None

    def card_shows(self, project, label, can_open, limit=60):
        """Waits for the card's action to read `label` and its open button to be (or not be)
        usable; returns the two buttons. A limit of 0 looks once and gives None when the card
        does not show it yet."""
        def shown():
            found = self.card(project)
            if found is None:
                return None
            opener, action = found
            enabled = opener.getState().contains(pyatspi.STATE_ENABLED)
            return found if label in action.name and enabled == can_open else None
        if limit == 0:
            return shown()
        return self.wait(f"the card of {project} to offer '{label}' with Open {'on' if can_open else 'off'}",
                         shown, limit)

    def tab_to(self, project, label):
        """Presses Tab until the keyboard focus is on the card's action, as a keyboard user
        does; the focus ring is what they follow, the bus's focused state is what is read."""
        def action():
            found = self.card(project)
            return found[1] if found is not None and label in found[1].name else None
        return self.tab_to_node(action, f"'{label}' on the card of {project}")

    def tab_to_node(self, node_of, what):
        """Presses Tab until the keyboard focus is on the node `node_of` finds."""
        for count in range(TABS):
            node = node_of()
            if node is not None and node.getState().contains(pyatspi.STATE_FOCUSED):
                return count
            press_key("Tab")
        fail(f"{TABS} presses of Tab never reached {what}")

    def opened(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as record:
            return [line.split() for line in record.read().splitlines() if line.strip()]


def walk_code_server(w):
    name, slug, _ = READY
    press(w.button(SECTION))
    w.wait(f"the page title '{SECTION}'", lambda: find(w.application, pyatspi.ROLE_HEADING, SECTION))

    # The network access is a set of radio buttons: Tab reaches a choice, Space or Enter takes it.
    for choice, key in (("Local network (Beta)", "space"), ("Localhost only", "Return")):
        count = w.tab_to_node(lambda: find(w.application, pyatspi.ROLE_RADIO_BUTTON, choice), f"'{choice}'")
        press_key(key)
        w.wait(f"'{choice}' to be checked", lambda: (node := find(w.application, pyatspi.ROLE_RADIO_BUTTON, choice))
               is not None and node.getState().contains(pyatspi.STATE_CHECKED))
        w.visited.append(f"network access '{choice}' reached with {count} Tab and chosen with {key}")
    press(w.button("Start remote development"))
    w.wait("remote development to be on", lambda: find(w.application, pyatspi.ROLE_PUSH_BUTTON, "Disable"),
           limit=120)
    w.visited.append("remote development switched on (local mode)")

    # Started over the bus: the card shows the running state and can be opened.
    w.card_shows(name, START, can_open=False)
    press(lambda: w.action(name))

    def started_or_refused():
        dialog = find(w.application, pyatspi.ROLE_DIALOG, MISSING_TOOLS)
        if dialog is not None:
            fail(f"'{START}' on {name} asked for tools the demo provides: {texts_below(dialog)}")
        return w.card_shows(name, STOP, can_open=True, limit=0)
    w.wait(f"the card of {name} to show its code-server running", started_or_refused)
    w.visited.append(f"'{START}' on {name} pressed over the bus: the card offers '{STOP}' and Open")

    # Open hands the code-server's address to the browser, and it serves the running project.
    before = len(w.opened())
    press(lambda: w.card_shows(name, STOP, can_open=True)[0])
    opened = w.wait("the browser to be handed the code-server's address",
                    lambda: w.opened()[before:], limit=60)
    url, status = opened[0]
    if not url.rstrip("/").endswith(f"/project/{slug}") or status != "200":
        fail(f"Open handed the browser {url} (answered {status}), not the running code-server of {slug}")
    w.visited.append(f"Open on {name} handed the browser {url} (answered {status})")

    # The keyboard: Tab to the action, Space stops, Enter starts again.
    count = w.tab_to(name, STOP)
    press_key("space")
    w.card_shows(name, START, can_open=False)
    w.visited.append(f"'{STOP}' on {name} reached with {count} Tab and pressed with Space: stopped")
    count = w.tab_to(name, START)
    press_key("Return")
    w.card_shows(name, STOP, can_open=True)
    w.visited.append(f"'{START}' on {name} reached with {count} Tab and pressed with Enter: running")
    press(lambda: w.action(name))
    w.card_shows(name, START, can_open=False)
    w.visited.append(f"'{STOP}' on {name} pressed over the bus: stopped")

    # A project whose tools the demo lacks asks for them instead of starting.
    press(lambda: w.action(LACKING))
    dialog = w.wait(f"the dialog '{MISSING_TOOLS}' for {LACKING}",
                    lambda: find(w.application, pyatspi.ROLE_DIALOG, MISSING_TOOLS))
    # What a screen reader reads: the body as the dialog's description, each tool as an item.
    listed = texts_below(dialog)
    if not any("Flutter" in text for text in listed):
        fail(f"the missing tools of {LACKING} do not name asdf's Flutter plug-in: {listed}")
    body = dialog.description
    if not body.strip():
        fail("the missing-tools dialog has no description: its body is not read aloud")
    press_key(ESCAPE)
    w.wait(f"the dialog '{MISSING_TOOLS}' to close",
           lambda: find(w.application, pyatspi.ROLE_DIALOG, MISSING_TOOLS) is None)
    w.card_shows(LACKING, "Clone", can_open=False)
    tools = ", ".join(text for text in listed if text not in (MISSING_TOOLS, "Close", "Open dev setup"))
    w.visited.append(f"'Clone' on {LACKING} opened '{MISSING_TOOLS}' ('{body}', listing {tools}), "
                     "closed by Escape, nothing started")

    press(w.button("Disable"))
    w.wait("remote development to be off",
           lambda: find(w.application, pyatspi.ROLE_HEADING, "Remote development is disabled"), limit=120)
    w.visited.append("remote development switched off")
    print("PASS: a project's code-server starts, opens and stops from its card, over the bus and the keyboard")


def main():
    app_executable, demo_executable, browser, demo_wk_dir, tools_dir, appearance = sys.argv[1:7]
    home = os.environ["HOME"]
    prepare_home(home, tools_dir)
    with demo_platform(demo_executable) as values:
        install_test_browser(browser)
        record = os.path.join(home, "browser-opened")
        settings = {f"ZEVURAR_E2E_SETTING_{key}": value for key, value in values.items() if key != "BASE_URL"}
        settings["PATH"] = ":".join(["/usr/bin", "/bin", demo_wk_dir, os.path.join(tools_dir, "bin")])
        settings["ZEVURAR_APPEARANCE"] = appearance
        settings["ZEVURAR_TEST_BROWSER_RECORD"] = record
        log_path = os.path.join(home, "app-stderr.log")
        with open(log_path, "w") as log, \
                running_app([app_executable], app_environment(browser, settings), stderr=log) as (app, application):
            w = CodeServerWalk(app, application, log_path, home, record)
            with reported_walk(app, log_path, appearance, w.visited):
                sign_in(app, application)
                w.visited.append("signed in against the demo platform")
                # Without a window manager the keyboard goes to the window under the pointer.
                pyatspi.Registry.generateMouseEvent(300, 300, pyatspi.MOUSE_ABS)
                walk_code_server(w)
                w.check_output()
        print(f"PASS: the walk in the {appearance} appearance printed no QML warning")


if __name__ == "__main__":
    main()
