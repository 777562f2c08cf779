"""The keyboard audit of one view of the real program (a section of the main window or a dialog),
read over the accessibility bus and from the screen of the test display: every control the view
offers is reached by Tab (or by the arrow keys within its group), each stop shows a focus
indicator that changes what is drawn around it, the stops follow reading order, controls have
names, progress bars a value, nothing on the tree claims to show while it lies outside the
window, and after every action of the walk (a key, a press, a dialog that closes, a section
that changes) the focus rests on a control of the window, never on nothing.

Keys go to the display through XTest (xdotool), as the walks press them; the focus is read from
the focus events the program sends, and the pictures from the display (python3-pil)."""
import os
import re
import subprocess
import time

import pyatspi
from gi.repository import GLib
from PIL import ImageChops, ImageDraw, ImageGrab

from atspi_app import ACTION_WATCHERS, TIME_FACTOR, watched

# What a user can press or choose, besides any node that offers a Press action.
ACTIONABLE_ROLES = (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST_ITEM,
                    pyatspi.ROLE_LINK, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_PUSH_BUTTON)
# What may hold the keyboard focus: a control, or a field or list the keys act on.
CONTROL_ROLES = ACTIONABLE_ROLES + (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
                                   pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SLIDER,
                                   pyatspi.ROLE_LIST)
# Stops from which the arrow keys walk a group (a search field's results, a list's rows).
ARROW_GROUP_ROLES = (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_RADIO_BUTTON,
                     pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LIST)
# A focus indicator draws at least this many pixels differently around the focused control.
MIN_CHANGED_PIXELS = 24
# How far around a control's frame its ring may lie (outside and inside).
RING_REACH = 6
MAX_STOPS = 150
# A folder to keep a picture of every stop in, for a person to look at (unset: none is kept).
PICTURES = os.environ.get("ZEVURAR_KEYBOARD_PICTURES", "")


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    def grown(self, by):
        return Box(self.x - by, self.y - by, self.width + 2 * by, self.height + 2 * by)

    def contains(self, other, slack=2):
        return other.x >= self.x - slack and other.y >= self.y - slack and other.right <= self.right + slack \
            and other.bottom <= self.bottom + slack

    def empty(self):
        return self.width <= 0 or self.height <= 0

    def __str__(self):
        return f"{self.x},{self.y} {self.width}x{self.height}"


def box_of(node):
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return Box(extents.x, extents.y, extents.width, extents.height)
    except Exception:  # noqa: BLE001 (a node that went away has no extents)
        return Box(0, 0, 0, 0)


def states(node):
    try:
        return node.getState()
    except Exception:  # noqa: BLE001
        return None


def has_press(node):
    try:
        action = node.queryAction()
        return any(action.getName(index) == "Press" for index in range(action.nActions))
    except (NotImplementedError, GLib.Error, Exception):  # noqa: BLE001
        return False


def role_of(node):
    try:
        return node.getRole()
    except GLib.Error:
        return None


def describe(node):
    try:
        return f"{node.getRoleName()} '{node.name}' at {box_of(node)}"
    except Exception:  # noqa: BLE001
        return "a node that went away"


def same(a, b):
    return a is not None and b is not None and a == b


def is_inside(node, root):
    """Whether `node` lies below `root` on the tree."""
    return any(same(up, root) for up in [node, *ancestors(node)])


class Keyboard:
    """Keys into the display and the program's focus events back. While it runs it watches every
    action of the walk (atspi_app.ACTION_WATCHERS): once a control has had the focus, the focus
    rests on a control of the window before and after each action, and `report` hears of each
    action after which it does not."""

    def __init__(self, report=None):
        self.focused = None
        self.changes = 0
        self.report = report
        self.armed = False
        self.last_action = None
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")
        ACTION_WATCHERS.append(self)

    def close(self):
        if self in ACTION_WATCHERS:
            ACTION_WATCHERS.remove(self)
        pyatspi.Registry.deregisterEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1:
            self.focused = event.source
            self.changes += 1

    # The focus after every action -------------------------------------------------------------
    def focus_fault(self):
        """Why the focus does not rest on a control of the window now, or None."""
        self.pump()
        node = self.focused
        if node is None:
            return "nothing"
        node_states = states(node)
        if node_states is None:
            return "nothing: the control that had it went away"
        if not node_states.contains(pyatspi.STATE_FOCUSED):
            return f"nothing: {describe(node)} lost it"
        if not node_states.contains(pyatspi.STATE_SHOWING):
            return f"{describe(node)}, which is not showing"
        # A dialog that has just opened holds the focus itself until Tab moves it to a control.
        if role_of(node) not in CONTROL_ROLES and role_of(node) != pyatspi.ROLE_DIALOG and not has_press(node):
            return f"{describe(node)}, which is no control"
        return None

    def rests_on_control(self, limit=3.0):
        """Waits for the focus to rest on a control; None once it does, else where it is."""
        end = time.monotonic() + limit * TIME_FACTOR
        while True:
            fault = self.focus_fault()
            if fault is None or time.monotonic() > end:
                return fault
            time.sleep(0.05)

    def before(self, action):
        # A focus lost a while after the action before (a control replaced once what it started
        # has run) shows here.
        if self.armed and self.report and (fault := self.focus_fault()) is not None:
            self.report(f"after {self.last_action} and before {action}, the focus went to {fault}")
            self.armed = False

    def after(self, action):
        self.last_action = action
        fault = self.rests_on_control(limit=3.0 if self.armed else 0.5)
        if fault is None:
            self.armed = True
        elif self.armed and self.report:
            self.report(f"after {action}, the focus is on {fault}")
            # Not again for every action until a control has the focus again.
            self.armed = False

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def key(self, name):
        subprocess.run(["xdotool", "key", "--clearmodifiers", name], capture_output=True, timeout=30, check=True)

    def type(self, text):
        """Types `text` into the focused field, as the user does."""
        with watched(f"typing '{text}'"):
            subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "40", text], capture_output=True,
                           timeout=30, check=True)

    def press(self, name, limit=2.0):
        """Presses a key and waits for the focus to move; the focused node afterwards (the same
        as before when the key moved nothing)."""
        with watched(f"the key {name}"):
            self.pump()
            before = self.changes
            self.key(name)
            end = time.monotonic() + limit * TIME_FACTOR
            while time.monotonic() < end:
                self.pump()
                if self.changes != before:
                    # Focus can pass through a scope on its way: the last event is where it rests.
                    settle = time.monotonic() + 0.15
                    while time.monotonic() < settle:
                        self.pump()
                        time.sleep(0.02)
                    break
                time.sleep(0.02)
        return self.focused


def screenshot():
    return ImageGrab.grab(xdisplay=None)


def changed_pixels(before, after, box, exclude=None):
    """How many pixels inside `box` differ between the two pictures, leaving out the ring band of
    `exclude` (where the previous stop's ring went away)."""
    width, height = before.size
    left, top = max(0, box.x), max(0, box.y)
    right, bottom = min(width, box.right), min(height, box.bottom)
    if right <= left or bottom <= top:
        return 0
    difference = ImageChops.difference(before.crop((left, top, right, bottom)).convert("RGB"),
                                       after.crop((left, top, right, bottom)).convert("RGB"))
    mask = difference.convert("L").point(lambda value: 255 if value > 24 else 0)
    if exclude is not None:
        outer, inner = exclude.grown(RING_REACH), exclude.grown(-RING_REACH)
        kept = None if inner.empty() else (inner.x - left, inner.y - top, inner.right - left, inner.bottom - top)
        inside = mask.crop(kept) if kept else None
        ImageDraw.Draw(mask).rectangle((outer.x - left, outer.y - top, outer.right - left - 1, outer.bottom - top - 1),
                                       fill=0)
        if inside is not None:
            mask.paste(inside, kept[:2])
    return sum(1 for value in mask.getdata() if value)


def out_of_order(previous, current):
    """Why `current` does not follow `previous` in reading order (top to bottom, left to right
    within a row, a new column to the right), or None."""
    if previous.empty() or current.empty() or previous.contains(current) or current.contains(previous):
        return None
    overlap = min(previous.bottom, current.bottom) - max(previous.y, current.y)
    same_row = overlap >= 0.5 * min(previous.height, current.height)
    if same_row:
        return "left of the stop before it in the same row" if current.x + 4 < previous.x else None
    if current.bottom <= previous.y + 2 and current.x < previous.right - 2:
        return "above the stop before it"
    return None


class Audit:
    """Audits views and collects what each found, by view."""

    def __init__(self, application, allowed=None):
        self.application = application
        self.keyboard = Keyboard(report=lambda text: self.fault("the focus", text))
        self.faults = []
        self.visited = []
        # Faults that another change mends: (view, text that the fault contains) -> why.
        self.allowed = allowed or {}
        self.allowed_seen = []

    def fault(self, view, text):
        for (where, part), why in self.allowed.items():
            if (where == "*" or where == view) and part in text:
                self.allowed_seen.append(f"{view}: {text} (expected: {why})")
                return
        self.faults.append(f"{view}: {text}")

    # The tree ---------------------------------------------------------------------------------
    def nodes(self, root, skip_dialogs):
        """Every showing node below `root`, with its states; dialogs' subtrees left out when
        auditing the window behind them."""
        found = []
        root.clear_cache()

        def walk(node, depth):
            if node is None or depth > 60:
                return
            node.clear_cache()
            node_states = states(node)
            if node_states is None or not node_states.contains(pyatspi.STATE_SHOWING):
                return
            if skip_dialogs and node.getRole() == pyatspi.ROLE_DIALOG:
                return
            found.append(node)
            for index in range(node.childCount):
                walk(node.getChildAtIndex(index), depth + 1)

        for index in range(root.childCount):
            walk(root.getChildAtIndex(index), 1)
        return found

    def actionable(self, nodes):
        result = []
        for node in nodes:
            node_states = states(node)
            if node_states is None or not node_states.contains(pyatspi.STATE_ENABLED):
                continue
            if node.getRole() in ACTIONABLE_ROLES or has_press(node):
                result.append(node)
        return result

    def check_tree(self, view, nodes, window):
        for node in nodes:
            role = node.getRole()
            if (role in ACTIONABLE_ROLES or role == pyatspi.ROLE_PROGRESS_BAR or has_press(node)) and not node.name:
                self.fault(view, f"no name: {describe(node)}")
            if role == pyatspi.ROLE_PROGRESS_BAR:
                try:
                    node.queryValue().currentValue
                except Exception:  # noqa: BLE001
                    self.fault(view, f"no value: {describe(node)}")
            box = box_of(node)
            if not box.empty() and (box.right <= window.x or box.x >= window.right or box.bottom <= window.y
                                    or box.y >= window.bottom):
                self.fault(view, f"shows outside the window: {describe(node)}")

    # The keyboard -----------------------------------------------------------------------------
    def tab_cycle(self, view, scope, skip_dialogs, start=None):
        """Tabs until the focus comes back to the first stop; the stops in order."""
        stops = []
        previous = None
        # Tab goes on from the last control to the first: one step back up the view is the
        # cycle closing, wherever it started.
        wrapped = False
        picture = screenshot()
        for _ in range(MAX_STOPS):
            node = self.keyboard.press("Tab")
            if node is None:
                self.fault(view, "Tab focuses nothing")
                break
            if stops and same(node, stops[0]):
                break
            if any(same(node, stop) for stop in stops):
                self.fault(view, f"Tab comes back to {describe(node)} before the cycle closes")
                break
            if skip_dialogs and any(role_of(up) == pyatspi.ROLE_DIALOG for up in ancestors(node)):
                self.fault(view, f"Tab goes into a dialog: {describe(node)}")
            if not skip_dialogs and not is_inside(node, scope):
                self.fault(view, f"Tab leaves the dialog for {describe(node)}")
                break
            stops.append(node)
            box = box_of(node)
            if not node.name:
                self.fault(view, f"a Tab stop without a name: {describe(node)}")
            node_states = states(node)
            if node_states is not None and not node_states.contains(pyatspi.STATE_SHOWING):
                self.fault(view, f"a Tab stop that is not showing: {describe(node)}")
            previous_box = box_of(previous) if previous is not None else None
            picture = self.check_ring(view, node, box, picture, previous_box)
            if PICTURES:
                os.makedirs(PICTURES, exist_ok=True)
                around = box.grown(40)
                name = re.sub(r"[^A-Za-z0-9]+", "-", f"{view}-{len(stops):02d}").strip("-")
                picture.crop((max(0, around.x), max(0, around.y), around.right, around.bottom)).save(
                    os.path.join(PICTURES, f"{name}.png"))
            if previous is not None:
                why = out_of_order(previous_box, box)
                if why == "above the stop before it" and not wrapped:
                    wrapped = True
                elif why:
                    self.fault(view, f"out of reading order: {describe(node)} is {why}, {describe(previous)}")
            previous = node
        return stops

    def check_ring(self, view, node, box, before, previous_box):
        """Waits for the frame around the newly focused control to change; the picture after."""
        region = box.grown(RING_REACH)
        end = time.monotonic() + 1.5 * TIME_FACTOR
        while True:
            after = screenshot()
            if changed_pixels(before, after, region, previous_box) >= MIN_CHANGED_PIXELS:
                return after
            if time.monotonic() > end:
                self.fault(view, f"no visible focus indicator: {describe(node)}")
                return after
            time.sleep(0.05)

    def arrow_reach(self, view, stops, missing):
        """Walks the arrow keys from each stop that leads a group, for controls Tab did not reach;
        the controls found that way."""
        reached = []
        for index, stop in enumerate(stops):
            if not missing or role_of(stop) not in ARROW_GROUP_ROLES:
                continue
            # Back to the stop by Tab, then down the group.
            for _ in range(len(stops) + 1):
                if same(self.keyboard.focused, stop):
                    break
                self.keyboard.press("Tab")
            for _ in range(40):
                node = self.keyboard.press("Down", limit=0.6)
                if node is None or any(same(node, seen) for seen in reached) or same(node, stop):
                    break
                reached.append(node)
                missing = [other for other in missing if not same(other, node)]
        return reached

    def audit(self, view, scope, skip_dialogs=False):
        """Audits one view: `scope` is the dialog's node, or the window's frame (dialogs left
        out). Returns the Tab stops."""
        started = time.monotonic()
        # The window fills the test display.
        width, height = screenshot().size
        window_box = Box(0, 0, width, height)
        nodes = self.nodes(scope, skip_dialogs)
        self.check_tree(view, nodes, window_box)
        controls = self.actionable(nodes)
        stops = self.tab_cycle(view, scope, skip_dialogs)
        missing = [node for node in controls if not any(same(node, stop) for stop in stops)]
        if missing:
            arrowed = self.arrow_reach(view, stops, missing)
            missing = [node for node in missing if not any(same(node, other) for other in arrowed)]
        for node in missing:
            self.fault(view, f"not reached by Tab or the arrow keys: {describe(node)}")
        self.visited.append(f"{view}: {len(stops)} Tab stops, {len(controls)} controls "
                            f"({time.monotonic() - started:.0f} s)")
        return stops


def ancestors(node):
    """The node's parents up to the application; none for a node that went away."""
    found = []
    try:
        up = node.parent if node is not None else None
        for _ in range(60):
            if up is None:
                break
            found.append(up)
            up = up.parent
    except GLib.Error:
        return []
    return found
