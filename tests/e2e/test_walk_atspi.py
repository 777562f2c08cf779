#!/usr/bin/python3
"""Walks the whole real program over the accessibility bus, as a screen reader user or UI
automation would, in one appearance: signs in against the demo platform, visits every section
from the sidebar and from search, opens the dialogs from their real entry points and closes each
by Escape and by its own button, turns remote development on and off in local mode, runs the
command-line tool's update from the queue to its end and a failing Homebrew install from its
notification to its debug file. It fails on any QML warning or error the program prints and on a section whose pane has
nothing on the bus.

    test_walk_atspi.py APP DEMO_PLATFORM BROWSER_SCRIPT DEMO_WK_DIR dark|light screens|installs|keyboard

"screens" walks the sections, the dialogs and remote development; "installs" the two installs;
"keyboard" audits every section and dialog from the keyboard alone (atspi_keyboard.py): each
is opened by Tab and Space from its entry point, Tabbed through its whole cycle and closed by
Escape, and the focus goes back to the control that opened it; an install held open by the demo
shows the queue with its row, and its notification is reached by Shift+Tab. It also chooses from
the keyboard what changes the view around the focus (a search result, a network access, remote
development on and off, the folder picker, the missing tools' way to dev setup), and after every
action of the walk the focus rests on a control of the window (atspi_keyboard.Keyboard).

APP is the program with its build settings taken from the environment (demo_settings_host.cpp),
so that the command-line tool comes from this run's demo platform; DEMO_WK_DIR holds the demo's
remote-development stand-in of `wk`, last on PATH as scripts/run puts it."""
import glob
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_keyboard import Audit, describe, is_inside, same

from test_clone_atspi import fake_editors
from atspi_app import (ESCAPE, TIME_FACTOR, app_environment, demo_platform, dump, fail, find, focus_main_window, install_test_browser,
                       press, press_key, qml_problems, reported_walk, running_app, sign_in, stand_in_record, texts_below,
                       wait_for)

SECTIONS = ["Projects", "Remote development", "Dev setup", "Settings"]
PANE_ROLES = (pyatspi.ROLE_PANEL, pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_FILLER)
PROJECT = "Polarstern"
CLI = "Wendmark CLI"
MISSING_TOOLS = "Missing developer tools"
INSTALL_LIMIT_S = 180

def showing_pane(name):
    return lambda node: node is not None and node.getRole() in PANE_ROLES and node.name == name \
        and node.getState().contains(pyatspi.STATE_SHOWING)


class Walk:
    def __init__(self, app, application, log_path, home):
        self.app = app
        self.application = application
        self.log_path = log_path
        self.home = home
        self.visited = []

    # Reading the tree -------------------------------------------------------------------------
    def tree(self):
        return self.application

    def wait(self, what, condition, limit=60):
        def checked():
            self.check_output()
            if self.app.poll() is not None:
                fail(f"the app ended with {self.app.returncode} while waiting for {what}")
            return condition()
        return wait_for(what, checked, limit=limit, tree=self.tree)

    def node(self, role, name, root=None):
        return find(root or self.application, role, name)

    def button(self, name, root=None, limit=60):
        return self.wait(f"the button '{name}'", lambda: self.node(pyatspi.ROLE_PUSH_BUTTON, name, root), limit)

    def dialog(self, title, limit=60):
        return self.wait(f"the dialog '{title}'", lambda: self.node(pyatspi.ROLE_DIALOG, title), limit)

    def dialog_gone(self, title):
        self.wait(f"the dialog '{title}' to close", lambda: self.node(pyatspi.ROLE_DIALOG, title) is None)

    def pane(self, name):
        self.application.clear_cache()
        return pyatspi.findDescendant(self.application, showing_pane(name))

    def panes(self, name):
        self.application.clear_cache()
        return pyatspi.findAllDescendants(self.application, showing_pane(name))

    def check_output(self):
        with open(self.log_path, errors="replace") as log:
            problems = qml_problems(log.read())
        if problems:
            fail("the program printed QML warnings or errors:\n" + "\n".join(problems))

    # Sections ---------------------------------------------------------------------------------
    def shows_section(self, name):
        self.wait(f"the page title '{name}'", lambda: self.node(pyatspi.ROLE_HEADING, name))
        pane = self.wait(f"the pane of '{name}'", lambda: self.pane(name))
        self.wait(f"something on the bus in the pane of '{name}'",
                  lambda: len(texts_below(self.pane(name) or pane)) > 1, limit=30)

    def visit_from_sidebar(self, name):
        press(self.button(name))
        self.shows_section(name)
        self.visited.append(f"section '{name}' from the sidebar")

    def visit_from_search(self, name):
        search = self.open_search()
        press(self.button(name, search))
        self.dialog_gone("Search")
        self.shows_section(name)
        self.visited.append(f"section '{name}' from search")

    def open_search(self):
        press(self.button("Search..."))
        return self.dialog("Search")

    # Dialogs ----------------------------------------------------------------------------------
    def close_by_escape(self, title, open_it):
        open_it()
        self.dialog(title)
        press_key(ESCAPE)
        self.dialog_gone(title)

    def close_by_button(self, title, open_it, button):
        open_it()
        dialog = self.dialog(title)
        press(self.button(button, dialog))
        self.dialog_gone(title)

    def both_ways(self, title, open_it, button=None):
        """Opens the dialog and closes it by Escape, then again by its button (None: the dialog
        has no button that only closes it)."""
        self.close_by_escape(title, open_it)
        self.visited.append(f"dialog '{title}' closed by Escape")
        if button:
            self.close_by_button(title, open_it, button)
            self.visited.append(f"dialog '{title}' closed by '{button}'")

    def card(self, tool, limit=60):
        """A tool's card: a grouping named after the tool (Qt announces groupings as panels)."""
        def found():
            self.application.clear_cache()
            return pyatspi.findDescendant(
                self.application, lambda node: node is not None and node.name == tool
                and node.getRole() in (pyatspi.ROLE_GROUPING, pyatspi.ROLE_PANEL)
                and node.getState().contains(pyatspi.STATE_VISIBLE))
        return self.wait(f"the card of {tool}", found, limit)

    def strip(self, tool, limit=INSTALL_LIMIT_S):
        """The card's action strip: the one named node of the card that is not its settings
        button. While the tool is queued, installed or verified the card shows progress
        instead; the strip comes back when that ends."""
        def found():
            card = self.card(tool)
            card.clear_cache()
            for index in range(card.childCount):
                child = card.getChildAtIndex(index)
                # Cards below the visible part of the section are visible, not showing.
                if child is not None and child.name and not child.name.endswith("settings") \
                        and child.getState().contains(pyatspi.STATE_VISIBLE):
                    return child
            return None
        return self.wait(f"the action strip of {tool}", found, limit)

    def by_focus(self, node, what):
        """Moves the keyboard focus onto a node below the fold, as a screen reader does, and
        waits for the section to scroll it into view."""
        try:
            node.queryComponent().grabFocus()
        except Exception as error:  # noqa: BLE001 (the bus answers late on a busy machine)
            if "Did not receive a reply" not in str(error):
                raise
        self.wait(f"{what} scrolled into view by its focus",
                  lambda: node.getState().contains(pyatspi.STATE_FOCUSED)
                  and node.getState().contains(pyatspi.STATE_SHOWING))
        return node

    def button_by_focus(self, name):
        """A button that the section may have scrolled out of view, brought back by its focus."""
        return self.by_focus(self.wait(f"the button '{name}' in or out of view", lambda: find_by(
            self.application, lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name)),
            f"the button '{name}'")

    def find_toast(self, prefix, name):
        """The in-app notification that names `name` after `prefix`, as the button that opens it,
        or None. It shows for 4 s: the search stays near the window's top and out of the
        sections' panes, so that each look takes a fraction of that on a busy machine."""
        self.application.clear_cache()
        level = [self.application]
        for _ in range(5):
            below = []
            for node in level:
                for index in range(node.childCount):
                    child = node.getChildAtIndex(index)
                    if child is None:
                        continue
                    if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name.startswith(prefix) \
                            and child.name.endswith(" " + name):
                        return child
                    if not (child.getRole() in PANE_ROLES and child.name in SECTIONS):
                        below.append(child)
            level = below
        return None

    def toast(self, prefix, name):
        return self.wait(f"the notification '{prefix} {name}'", lambda: self.find_toast(prefix, name),
                         limit=INSTALL_LIMIT_S)

    def failed_install_toast(self, tool):
        """The notification of the tool's failed install, or None when the card offers the
        install again and no notification was seen: one that a machine too busy to look in its
        4 s let go by. The card shows progress while the job runs and its strip once it ended."""
        busy_seen = False
        pressed = time.monotonic()
        offered_since = None
        end = pressed + INSTALL_LIMIT_S * TIME_FACTOR
        while time.monotonic() < end:
            self.check_output()
            if self.app.poll() is not None:
                fail(f"the app ended with {self.app.returncode} while waiting for the notification of {tool}")
            try:
                found = self.find_toast("Install failed:", tool)
                if found is not None:
                    return found
                card = self.card(tool)
                card.clear_cache()
                offered = any(
                    child is not None and child.name == "Install" and child.getState().contains(pyatspi.STATE_VISIBLE)
                    for child in (card.getChildAtIndex(index) for index in range(card.childCount)))
            except GLib.Error:
                continue
            now = time.monotonic()
            busy_seen = busy_seen or not offered
            if offered and (busy_seen or now - pressed > 30 * TIME_FACTOR):
                offered_since = offered_since or now
                # Past the notification's 4 s, with room for the look that began inside them.
                if now - offered_since > 8:
                    return None
            time.sleep(0.2)
        fail(f"the notification 'Install failed: {tool}' within {INSTALL_LIMIT_S * TIME_FACTOR} s\n" +
             "\n".join(dump(self.tree())))

    def settings_button(self, tool):
        card = self.card(tool)
        card.clear_cache()
        for index in range(card.childCount):
            child = card.getChildAtIndex(index)
            if child is not None and child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name.endswith("settings"):
                return child
        fail(f"the card of {tool} has no settings button:\n" + "\n".join(dump(card)))


def find_by(root, test):
    root.clear_cache()
    return pyatspi.findDescendant(root, lambda node: node is not None and test(node))


def window_title():
    """The main window's title as the X server has it (what a window manager shows)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    return [line for line in tree.splitlines() if "Wendmark" in line or "Ostrova" in line]


def walk_sections(w):
    for name in SECTIONS:
        w.visit_from_sidebar(name)
    for name in SECTIONS:
        w.visit_from_search(name)
    print("PASS: every section shows its pane, from the sidebar and from search")


def walk_dialogs(w):
    # The window's own dialogs.
    w.visit_from_sidebar("Projects")
    w.both_ways("Search", lambda: press(w.button("Search...")))
    organization = w.wait("the organization button",
                          lambda: w.node(pyatspi.ROLE_PUSH_BUTTON, "Nordlicht Labs")
                          or w.node(pyatspi.ROLE_PUSH_BUTTON, "Küstenwerk GmbH"))
    w.both_ways("Switch organization", lambda: press(organization), "Close")
    w.both_ways("Open help in browser", lambda: press(w.button("Help")), "Cancel")
    w.both_ways("Downloads & installations", lambda: press(w.button("Show downloads and installations")), "Close")
    w.both_ways(PROJECT, lambda: press(w.button(f"More {PROJECT}")), "Close")

    # Dev setup: a tool's settings, the Homebrew consent, a tool this platform lacks, the filter.
    w.visit_from_sidebar("Dev setup")
    w.both_ways("Git", lambda: press(w.settings_button("Git")), "Close")
    w.both_ways("Install Homebrew", lambda: press(w.strip("Homebrew")), "Cancel")
    # The AI apps' cards lie below the fold, where Qt reports them neither visible nor showing:
    # the focus brings the strip into view.
    def below_the_fold():
        return find_by(w.application, lambda node: node.name == "Not available"
                       and node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                       and node.parent is not None and node.parent.name == "Claude Code Desktop")
    unavailable = w.by_focus(w.wait("the strip of Claude Code Desktop below the fold", below_the_fold),
                             "the Claude Code Desktop strip")
    if unavailable.name != "Not available":
        fail(f"Claude Code Desktop offers '{unavailable.name}' on Linux, not 'Not available'")
    w.visited.append("the Claude Code Desktop card below the fold, reached by focus")
    w.both_ways("Not available: Claude Code Desktop", lambda: press(w.strip("Claude Code Desktop")), "Close")
    # Above the fold again, where the focus scrolls back to.
    w.both_ways("Recommended tools per project", lambda: press(w.button_by_focus("Filter")), "All projects")

    # Settings: the version check's answer.
    w.visit_from_sidebar("Settings")
    check = w.button_by_focus("Check for updates")
    w.visited.append("the update check row below the fold, reached by focus")
    version_dialog(w, check, escape=True)
    version_dialog(w, check, escape=False)
    print("PASS: every dialog opens from its entry point and closes by Escape and by its button")


def version_dialog(w, check, escape):
    """The update check answers in a dialog whose title says what it found."""
    press(check)
    dialog = w.wait("the update check's answer", lambda: find_dialog(w))
    title = dialog.name
    if escape:
        press_key(ESCAPE)
    else:
        press(w.button("Close", dialog))
    w.dialog_gone(title)
    w.visited.append(f"dialog '{title}' closed by {'Escape' if escape else 'Close'}")


def showing_dialogs(w):
    w.application.clear_cache()
    return pyatspi.findAllDescendants(w.application, lambda node: node is not None and node.getRole() == pyatspi.ROLE_DIALOG
                                      and node.getState().contains(pyatspi.STATE_SHOWING))


def find_dialog(w):
    w.application.clear_cache()
    return pyatspi.findDescendant(w.application, lambda node: node is not None and node.getRole() == pyatspi.ROLE_DIALOG
                                  and node.getState().contains(pyatspi.STATE_SHOWING))


def walk_remote_development(w):
    w.visit_from_sidebar("Remote development")
    press(w.button("Start remote development"))
    w.wait("remote development to be on", lambda: w.node(pyatspi.ROLE_PUSH_BUTTON, "Disable"), limit=120)
    w.visited.append("remote development switched on (local mode)")
    press(w.node(pyatspi.ROLE_PUSH_BUTTON, "Disable"))
    w.wait("remote development to be off",
           lambda: w.node(pyatspi.ROLE_HEADING, "Remote development is disabled"), limit=120)
    w.visited.append("remote development switched off")
    print("PASS: remote development turns on and off in local mode")


def queue_rows(queue, name):
    """The queue dialog's rows of that job, as "<name>, <status>"."""
    return [text for text in texts_below(queue) if text.startswith(name + ", ")]


def walk_installs(w, opened_record, hold):
    # Notifications show in the window only while it is the active one, as they do for a user
    # who works in it; a finished job leaves the queue together with its notification.
    focus_main_window()
    w.visit_from_sidebar("Dev setup")
    # The command-line tool. The first run has usually installed it already; then it is taken
    # off through its settings and the uninstall's confirmation, which leaves the demo's old
    # stand-in on PATH, and the card offers the update, which the queue runs.
    ready = ("Installed", "Configure")
    if w.strip(CLI).name in ready:
        press(w.settings_button(CLI))
        settings = w.dialog(CLI)
        press(w.button("Uninstall", settings))
        confirm = w.wait("the uninstall's confirmation", lambda: w.node(pyatspi.ROLE_DIALOG, f"Uninstall {CLI}?"))
        press(w.button("Uninstall", confirm))
        w.wait("the settings and the confirmation to close", lambda: find_dialog(w) is None)
        w.wait("the command-line tool taken off", lambda: w.strip(CLI).name not in ready, limit=INSTALL_LIMIT_S)
        w.visited.append("the command-line tool uninstalled through its settings")
    offered = w.strip(CLI).name
    if offered != "Update" and not offered.startswith("Install"):
        fail(f"the command-line tool's card offers '{offered}', neither an install nor an update")
    # The demo holds the download back until the queue's row has been seen: a finished job leaves
    # the queue with its notification a few seconds later, which a busy machine can take to
    # read the tree once.
    open(hold, "w").close()
    try:
        press(w.strip(CLI))
        # The queue shows the job while it runs; the dialog stays open until the job has ended.
        press(w.button("Show downloads and installations"))
        queue = w.dialog("Downloads & installations")
        seen = w.wait("the queue's row of the command-line tool", lambda: queue_rows(queue, CLI), limit=30)
    finally:
        os.remove(hold)
    statuses = set(seen)
    try:
        def finished():
            statuses.update(queue_rows(queue, CLI))
            return w.strip(CLI).name in ready
        w.wait("the command-line tool installed, with no update left", finished, limit=INSTALL_LIMIT_S)
    except SystemExit:
        print("The queue:\n  " + "\n  ".join(texts_below(queue)), file=sys.stderr)
        raise
    press(w.button("Close", queue))
    w.dialog_gone("Downloads & installations")
    w.visited.append(f"'{offered}' of the command-line tool run by the queue to its end ({', '.join(sorted(statuses))})")
    print("PASS: the command-line tool's install ran from the queue to its end, and no update is left")

    # Homebrew cannot be installed here (its installer's digest is not pinned): the task fails,
    # its notification opens its details, and they lead to the debug file. A notification that a
    # busy machine let go by unseen is met again as a user would: by installing once more.
    toast = None
    for attempt in range(3):
        press(w.strip("Homebrew"))
        consent = w.dialog("Install Homebrew")
        press(w.button("Continue with administrator rights", consent))
        w.dialog_gone("Install Homebrew")
        toast = w.failed_install_toast("Homebrew")
        if toast is not None:
            break
        print(f"The notification of the failed Homebrew install went by unseen (install {attempt + 1})",
              file=sys.stderr)
    if toast is None:
        fail("the notification 'Install failed: Homebrew' in three installs")
    press(toast)
    details = w.dialog("Homebrew")
    press(w.button("Show debug file", details))
    reports = w.wait("the debug file", lambda: glob.glob(os.path.join(w.home, ".config", "corvana", "support",
                                                                        "debug-*.txt")))
    w.wait("the debug file shown in the file manager",
           lambda: os.path.exists(opened_record) and open(opened_record).read().strip())
    press(w.button("Close", details))
    w.dialog_gone("Homebrew")
    w.visited.append(f"failed Homebrew install from its notification to its debug file {os.path.basename(reports[0])}")
    print("PASS: a failed install leads from its notification and details to its debug file")


# What the keyboard audit finds that a change under way mends; the entries go once it is in.
# (view or "*", text the fault contains) -> why it is expected for now.
KEYBOARD_EXPECTED = {}


class KeyboardWalk:
    """The keyboard audit through the real window: views are opened from the keyboard, from the
    control that a user would reach by Tab."""

    def __init__(self, w):
        self.w = w
        self.audit = Audit(w.application, KEYBOARD_EXPECTED)
        self.keys = self.audit.keyboard

    def window(self):
        self.w.application.clear_cache()
        for index in range(self.w.application.childCount):
            child = self.w.application.getChildAtIndex(index)
            if child is not None and child.getRole() == pyatspi.ROLE_FRAME:
                return child
        fail("the main window is not on the bus")

    def tab_to(self, what, test, key="Tab"):
        """Tabs (or `key`) until the focus is on a control that passes `test`; the control."""
        for _ in range(160):
            node = self.keys.press(key)
            if node is not None and passes(test, node):
                return node
        fail(f"Tab never reaches {what}")

    def press_from_keyboard(self, what, test, keys=("space",)):
        """Tabs to the control that passes `test` and presses `keys` on it."""
        self.tab_to(what, test)
        for key in keys:
            self.keys.press(key, limit=0.5)

    def section(self, name):
        self.w.visit_from_sidebar(name)
        shown = self.w.pane(name)
        for other in SECTIONS:
            # A block of the shown section may bear another section's name (the settings'
            # "Remote development" group); another section's pane lies outside it.
            if other != name and any(not is_inside(pane, shown) for pane in self.w.panes(other)):
                self.audit.fault(f"section '{name}'", f"the hidden pane of '{other}' is showing")
        return self.audit.audit(f"section '{name}'", self.window(), skip_dialogs=True)

    def dialog(self, title, opener_name, keys=("space",), role=pyatspi.ROLE_PUSH_BUTTON, opener_test=None):
        """Reaches the opener by Tab, presses it by `keys`, audits the dialog, closes it by
        Escape and checks that the focus went back to the opener."""
        dialog, opener, described = self.open(title, opener_name, keys, role, opener_test)
        self.close(dialog, opener, described)

    def open(self, title, opener_name, keys=("space",), role=pyatspi.ROLE_PUSH_BUTTON, opener_test=None, tab="Tab"):
        """Reaches the opener by Tab, presses it by `keys` and audits the dialog, which stays
        open (a dialog opened from it shows above it); the dialog, its opener and the opener's
        description, taken while it shows. Without a title: the dialog that was not showing before."""
        test = opener_test or (lambda node: node.getRole() == role and node.name == opener_name)
        opener = self.tab_to(f"the opener of '{title}' ({opener_name})", test, tab)
        described = describe(opener)
        before = showing_dialogs(self.w)
        for key in keys:
            self.keys.press(key, limit=0.5)
        dialog = self.w.dialog(title) if title else self.w.wait(
            "a dialog", lambda: next((node for node in showing_dialogs(self.w)
                                      if not any(same(node, old) for old in before)), None))
        title = dialog.name
        self.w.wait(f"the focus in the dialog '{title}'",
                    lambda: self.keys.pump() or (self.keys.focused is not None and passes(
                        lambda node: any(same(up, dialog) for up in ancestors_of(node)), self.keys.focused)))
        self.audit.audit(f"dialog '{title}'", dialog)
        return dialog, opener, described

    def close(self, dialog, opener, described, back_to=None):
        """Closes the dialog by Escape; the focus goes back to its opener (or to `back_to`, for a
        dialog that took the place of the one it was opened from)."""
        title = dialog.name
        back_to = back_to or opener
        self.keys.press(ESCAPE)
        self.w.wait(f"the dialog '{title}' to close", lambda: not any(same(node, dialog) for node in showing_dialogs(self.w)))
        if not self.focus_comes_to(lambda node: same(node, back_to)):
            self.audit.fault(f"dialog '{title}'", f"after it closed, the focus is on {self.focus_text()}, "
                                                  f"not on {describe(back_to)}")
        self.w.visited.append(f"dialog '{title}' from {described} by keyboard")

    def focus_comes_to(self, test, limit=5):
        """Whether the focus comes to a node that passes `test` within the limit."""
        end = time.monotonic() + limit * TIME_FACTOR
        while time.monotonic() < end:
            self.keys.pump()
            if self.keys.focused is not None and passes(test, self.keys.focused):
                return True
            time.sleep(0.05)
        return False

    def focus_text(self):
        return describe(self.keys.focused) if self.keys.focused is not None else "nothing"

    def focus_back_after(self, view, keys, title, expected):
        """Opens a dialog by a shortcut, closes it by Escape: the focus goes to `expected`."""
        for key in keys:
            self.keys.press(key, limit=0.5)
        self.w.dialog(title)
        self.keys.press(ESCAPE)
        self.w.dialog_gone(title)
        if not self.focus_comes_to(expected):
            self.audit.fault(view, f"after '{title}' closed, the focus is on {self.focus_text()}")


def named(role, name, inside=None):
    """A test for a control of that role and name (below `inside`, when given)."""
    return lambda node: node.getRole() == role and node.name == name and (inside is None or is_inside(node, inside))


def passes(test, node):
    """Whether the node passes the test; a node that went away (a closed dialog's) does not."""
    try:
        return test(node)
    except GLib.Error:
        return False


def ancestors_of(node):
    found = [node]
    for _ in range(60):
        node = node.parent if node is not None else None
        if node is None:
            break
        found.append(node)
    return found


def of_card(tool, test):
    """A test for a push button of the tool's card."""
    return lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.parent is not None \
        and node.parent.name == tool and test(node.name)


def keyboard_tool_dialogs(k, w, hold):
    """The command-line tool's install from its card: the queue with the job's row, the cancel's
    confirmation and the task's details, then the installed tool's settings with their actions
    and the uninstall's confirmation, all from the keyboard. The demo holds the download while
    the `hold` file exists, so that the job stays in the queue."""
    ready = ("Installed", "Configure")
    offered = w.strip(CLI).name
    if offered != "Update" and not offered.startswith("Install"):
        fail(f"the command-line tool's card offers '{offered}', neither an install nor an update")
    open(hold, "w").close()
    try:
        k.tab_to(f"the action strip of {CLI}", of_card(CLI, lambda name: not name.endswith("settings")))
        k.keys.press("space", limit=0.5)
        queue, opener, described = k.open("Downloads & installations", "Show downloads and installations")
        if not queue_rows(queue, CLI):
            k.audit.fault("dialog 'Downloads & installations'", f"no row of {CLI} while its job is held")
        k.dialog(None, "Cancel", opener_test=lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and node.name == f"Cancel {CLI}" and is_inside(node, queue))
        # The task's details take the queue's place: Escape leads back to the queue's button.
        details, *row = k.open(CLI, None, opener_test=lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                              and node.name.startswith(CLI + ", "))
        k.close(details, *row, back_to=opener)
        w.visited.append(f"dialog 'Downloads & installations' from {described} by keyboard, left for the task's details")
        # The notifications close the Tab cycle: one Shift+Tab back from its first control
        # reaches the newest, whose countdown the focus then holds.
        first = k.tab_to("the organization button", lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                         and node.name in ("Nordlicht Labs", "Küstenwerk GmbH"), key="shift+Tab")
    finally:
        os.remove(hold)
    toast = w.toast("Installed:", CLI)
    details, _, described = k.open(None, None, opener_test=lambda node: same(node, toast), tab="shift+Tab")
    # The notification goes as its dialog opens: the focus comes back to a control of the window.
    title = details.name
    k.keys.press(ESCAPE)
    w.wait(f"the dialog '{title}' to close", lambda: not any(same(node, details) for node in showing_dialogs(w)))
    if not k.focus_comes_to(lambda node: same(node, first)):
        k.audit.fault(f"dialog '{title}'", f"after it closed, its notification has gone and the focus is on "
                                           f"{k.focus_text()}, not on {describe(first)}, where the user came from")
    w.visited.append(f"dialog '{title}' from {described} by keyboard")
    # The card may lie out of view, where it is not visible: its own children say what it offers.
    w.wait("the command-line tool installed", lambda: find_by(
        w.application, lambda node: node.name in ready and node.parent is not None and node.parent.name == CLI
        and node.parent.getRole() in (pyatspi.ROLE_GROUPING, pyatspi.ROLE_PANEL)), limit=INSTALL_LIMIT_S)
    settings, *opened = k.open(CLI, f"{CLI} settings")
    k.dialog(f"Uninstall {CLI}?", "Uninstall", opener_test=lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON
             and node.name == "Uninstall" and is_inside(node, settings))
    k.close(settings, *opened)


def keyboard_search_result(k, w):
    """A search result chosen from the keyboard takes the window to its section."""
    k.press_from_keyboard("the search's button", named(pyatspi.ROLE_PUSH_BUTTON, "Search..."))
    w.dialog("Search")
    k.keys.type("Remote")
    k.keys.press("Down")
    k.keys.press("Return")
    w.dialog_gone("Search")
    w.shows_section("Remote development")
    w.visited.append("section 'Remote development' from a search result chosen by keyboard")


def keyboard_remote_development(k, w):
    """The network access chosen with Space and with Enter, then remote development switched on
    and off from the keyboard: the buttons that do it take each other's place."""
    for choice, key in (("Local network (Beta)", "space"), ("Localhost only", "Return")):
        k.press_from_keyboard(f"'{choice}'", named(pyatspi.ROLE_RADIO_BUTTON, choice), keys=(key,))
        w.wait(f"'{choice}' to be checked", lambda: (node := w.node(pyatspi.ROLE_RADIO_BUTTON, choice))
               is not None and node.getState().contains(pyatspi.STATE_CHECKED))
        w.visited.append(f"network access '{choice}' chosen with {key}")
    # On a busy machine the start's query whether code-server is there can run out of time, and
    # the app then asks for the missing tool: closed by Escape, the start is tried again.
    for attempt in range(3):
        k.press_from_keyboard("Start remote development", named(pyatspi.ROLE_PUSH_BUTTON, "Start remote development"))
        answer = w.wait("remote development to be on", lambda: w.node(pyatspi.ROLE_PUSH_BUTTON, "Disable")
                        or w.node(pyatspi.ROLE_DIALOG, MISSING_TOOLS), limit=120)
        if answer.getRole() != pyatspi.ROLE_DIALOG:
            break
        w.visited.append(f"'{MISSING_TOOLS}' at start {attempt + 1}: the code-server query ran out of time")
        k.keys.press(ESCAPE)
        w.dialog_gone(MISSING_TOOLS)
    else:
        fail("remote development asked for code-server at every start, which the demo provides")
    k.keys.after("remote development switched on")
    k.press_from_keyboard("Disable", named(pyatspi.ROLE_PUSH_BUTTON, "Disable"))
    w.wait("remote development to be off",
           lambda: w.node(pyatspi.ROLE_HEADING, "Remote development is disabled"), limit=120)
    k.keys.after("remote development switched off")
    w.visited.append("remote development switched on and off by keyboard (local mode)")


def keyboard_folder_picker(k, w):
    """The workspace root's folder picker, opened from its menu and cancelled by Escape: the
    focus goes back to the menu's button."""
    menu = named(pyatspi.ROLE_PUSH_BUTTON, "Workspace root actions")
    opener = k.tab_to("the workspace root's menu", menu)
    # The menu opens with its first entry focused: "Edit workspace root" is the third.
    for key in ("space", "Down", "Down", "Return"):
        k.keys.press(key, limit=0.5)
    w.wait("the folder picker to take the focus", lambda: k.keys.pump() or (
        k.keys.focused is not None and not same(k.keys.focused, opener)
        and passes(lambda node: node.name != "Edit workspace root", k.keys.focused)))
    k.keys.press(ESCAPE)
    if not k.focus_comes_to(lambda node: same(node, opener)):
        k.audit.fault("the folder picker", f"after it closed, the focus is on {k.focus_text()}, not on "
                                           f"{describe(opener)}")
    w.visited.append("the workspace root's folder picker from its menu by keyboard, cancelled by Escape")


def keyboard_missing_tools(k, w):
    """A clone that lacks tools asks for them; its "Install tools" takes the window to dev setup."""
    w.visit_from_sidebar("Projects")
    k.press_from_keyboard(f"More {PROJECT}", named(pyatspi.ROLE_PUSH_BUTTON, f"More {PROJECT}"))
    details = w.dialog(PROJECT)
    k.press_from_keyboard("Clone project", named(pyatspi.ROLE_PUSH_BUTTON, "Clone project", details))
    missing = w.dialog(MISSING_TOOLS)
    k.press_from_keyboard("Install tools", named(pyatspi.ROLE_PUSH_BUTTON, "Install tools", missing))
    w.dialog_gone(MISSING_TOOLS)
    w.shows_section("Dev setup")
    w.visited.append(f"'{MISSING_TOOLS}' for {PROJECT} from its details by keyboard, left for dev setup")


def walk_keyboard(w, hold):
    focus_main_window()
    k = KeyboardWalk(w)
    try:
        # Nothing has the focus yet: the search's shortcut, and Escape brings the focus to the
        # search field's button, where Tab goes on.
        w.visit_from_sidebar("Projects")
        k.focus_back_after("the main window", ["ctrl+k"], "Search",
                           lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Search...")
        w.visited.append("Ctrl+K and Escape with nothing focused")

        k.section("Projects")
        k.dialog("Search", "Search...")
        k.dialog("Switch organization", None, opener_test=lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and node.name in ("Nordlicht Labs", "Küstenwerk GmbH"))
        k.dialog("Open help in browser", "Help")
        k.dialog("Downloads & installations", "Show downloads and installations")
        k.dialog(PROJECT, f"More {PROJECT}")
        keyboard_search_result(k, w)

        k.section("Remote development")
        keyboard_remote_development(k, w)

        k.section("Dev setup")
        k.dialog("Git", "Git settings")
        k.dialog("Install Homebrew", None, opener_test=lambda node: node.parent is not None
                 and node.parent.name == "Homebrew" and node.getRole() == pyatspi.ROLE_PUSH_BUTTON
                 and not node.name.endswith("settings"))
        k.dialog("Recommended tools per project", "Filter")
        keyboard_tool_dialogs(k, w, hold)

        k.section("Settings")
        # A menu's choice opens the dialog: Space opens the menu on its first entry, Return
        # chooses it.
        k.dialog("Select default tool", "Default tool actions", keys=("space", "Return"))
        k.dialog(None, "Check for updates")
        keyboard_folder_picker(k, w)
        # Last: it leaves dev setup showing the project's tools only.
        keyboard_missing_tools(k, w)
    finally:
        k.keys.close()
        for line in k.audit.visited:
            w.visited.append(f"keyboard audit of {line}")
        for line in k.audit.allowed_seen:
            print(f"EXPECTED: {line}")
        # What the audit found before a step that could not go on.
        for line in k.audit.faults:
            print(f"FOUND: {line}")
    if k.audit.faults:
        fail("the keyboard audit found:\n  " + "\n  ".join(k.audit.faults))
    print("PASS: every section and dialog is reached, ordered and shown from the keyboard")


def main():
    app_executable, demo_executable, browser, demo_wk_dir, appearance, part = sys.argv[1:7]
    hold = os.path.join(os.environ["HOME"], "hold-downloads")
    with demo_platform(demo_executable, ["--hold-downloads-while", hold]) as values:
        home = os.environ["HOME"]
        install_test_browser(browser)
        settings = {f"ZEVURAR_E2E_SETTING_{key}": value for key, value in values.items() if key != "BASE_URL"}
        settings["PATH"] = os.path.join(home, "fake-bin") + ":/usr/bin:/bin:" + demo_wk_dir
        settings["ZEVURAR_APPEARANCE"] = appearance
        if part == "keyboard":
            # An editor on PATH: the settings then offer the default tool's choice.
            fake_editors(os.path.join(home, "fake-bin"))
        log_path = os.path.join(home, "app-stderr.log")
        started = time.monotonic()
        with open(log_path, "w") as log, \
                running_app([app_executable], app_environment(browser, settings), stderr=log) as (app, application):
            w = Walk(app, application, log_path, home)
            with reported_walk(app, log_path, appearance, w.visited, started):
                sign_in(app, application)
                w.visited.append("signed in against the demo platform")
                # Without a window manager the keyboard goes to the window under the pointer.
                pyatspi.Registry.generateMouseEvent(300, 300, pyatspi.MOUSE_ABS)
                titles = window_title()
                if not titles or any("Ostrova" in line for line in titles):
                    fail(f"the window title is not the app's name: {titles}")
                if part == "installs":
                    walk_installs(w, stand_in_record("xdg-open"), hold)
                elif part == "keyboard":
                    walk_keyboard(w, hold)
                else:
                    walk_sections(w)
                    walk_dialogs(w)
                    walk_remote_development(w)
                w.check_output()
        print(f"PASS: the walk in the {appearance} appearance printed no QML warning")


if __name__ == "__main__":
    main()
