#!/usr/bin/python3
"""Fails on an include of app/ that breaks the layer table of docs/ARCHITECTURE.md.

Usage: check_layers.py APP_FOLDER
       check_layers.py --self-test
Each rule names the folders a layer may include from, or single headers where the table allows
only those. On top of the table, no two layers may include each other by any path, and a screen
feature includes only itself and screens/common/, except main_window, which composes the
features. Screen controllers reach their services through what they are handed, never through
the UI shell's locator. The domain rules among the services are their own table and not checked
here.
"""
import pathlib
import re
import sys
import tempfile

LOWER = ["system", "core", "utils", "models", "platform", "l10n", "generated", "services"]

# layer -> (folders it may include from, single headers it may include)
RULES = {
    "system": ({"system"}, set()),
    "core": ({"core", "system"}, {"utils/compile_time_env.h"}),
    "utils": ({"utils", "system"}, {"models/workspace_models.h", "models/workspace_project.h"}),
    "models": ({"models"}, {"system/signal_wait.h"}),
    "platform": ({"platform"}, set()),
    "l10n": ({"l10n", "generated", "models", "utils"}, set()),
    "services": ({"system", "core", "utils", "models", "platform", "l10n", "generated", "services"}, set()),
    "theme": ({"theme"}, set()),
    "shell": (set(LOWER) | {"theme", "shell"}, set()),
    "screens": (set(LOWER) | {"theme", "shell", "screens"}, set()),
}

# What every feature shares: hosts, dialogs several features present, rules and figures.
COMMON_FEATURE = "common"
# The one feature that may include the others: the main window shows them.
COMPOSING_FEATURE = "main_window"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.MULTILINE)
# A screen controller is handed its services; the constructors QML calls are defined in
# screens/screen_registration.cpp, which may look up.
LOOKUP = re.compile(r"UiShell::current\(\)|\bget<[A-Z]\w*>\(")


def feature_problem(source: pathlib.PurePath, folder: str, rest: str) -> str | None:
    """A screen feature including another feature, or common including any feature."""
    if folder != "screens" or len(source.parts) < 3:
        return None
    own = source.parts[1]
    target = rest.split("/")[0]
    if "/" not in rest or target in (own, COMMON_FEATURE) or own == COMPOSING_FEATURE:
        return None
    return f"{source}: screens/{own}/ may not include screens/{rest} (share it through screens/{COMMON_FEATURE}/)"


def cycle_in(edges: dict[str, set[str]]) -> list[str] | None:
    """One cycle of the graph as a path that ends where it starts, or None."""
    state: dict[str, int] = {}
    path: list[str] = []

    def visit(node: str) -> list[str] | None:
        state[node] = 1
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(app: pathlib.Path) -> list[str]:
    problems = []
    layer_edges: dict[str, set[str]] = {}
    for source in sorted(app.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        relative = source.relative_to(app)
        layer = relative.parts[0]
        if layer not in RULES:
            continue
        folders, headers = RULES[layer]
        text = source.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            folder, rest = match.group(1), match.group(2)
            if folder != layer and folder in RULES:
                layer_edges.setdefault(layer, set()).add(folder)
            problem = feature_problem(relative, folder, rest)
            if problem:
                problems.append(problem)
            if folder in folders or f"{folder}/{rest}" in headers:
                continue
            problems.append(f"{relative}: {layer}/ may not include {folder}/{rest}")
        if layer == "screens" and source.stem.endswith("_controller"):
            for match in LOOKUP.finditer(text):
                problems.append(f"{relative}: a screen controller may not look up {match.group(0)}; "
                                "hand it its services seam")
    cycle = cycle_in(layer_edges)
    if cycle:
        problems.append("layers include each other: " + " -> ".join(cycle))
    return problems


def self_test() -> int:
    """Shows that the rules refuse what they are for, and pass a tree that keeps them."""
    cases = {
        "a feature including another": {
            "screens/projects/a_controller.cpp": '#include "screens/queue/b.h"\n'},
        "a feature including the main window": {
            "screens/search/a.cpp": '#include "screens/main_window/main_scaffold_controller.h"\n'},
        "common including a feature": {
            "screens/common/a.h": '#include "screens/projects/b.h"\n'},
        "a lower-layer cycle": {
            "core/a.cpp": '#include "system/b.h"\n', "system/b.cpp": '#include "core/a.h"\n'},
        "a controller reaching for the shell": {
            "screens/projects/new_controller.cpp": "auto& shell = UiShell::current();\n"},
        "a controller looking a service up": {
            "screens/queue/new_dialog_controller.cpp": "auto& s = locator.get<AuthSessionService>();\n"},
    }
    allowed = {
        "screens/main_window/a.cpp": '#include "screens/projects/b.h"\n#include "screens/common/c.h"\n',
        "screens/projects/a_controller.cpp": '#include "screens/common/c.h"\n#include "shell/ui_shell.h"\n',
        "screens/projects/project_flow.cpp": '#include "screens/projects/b.h"\n',
        "core/a.cpp": '#include "system/b.h"\n',
    }
    failures = []

    def run(files: dict[str, str]) -> list[str]:
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text, encoding="utf-8")
            return check(root)

    for name, files in cases.items():
        if not run(files):
            failures.append(f"not refused: {name}")
    found = run(allowed)
    if found:
        failures.append("refused a tree that keeps the rules: " + "; ".join(found))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1] == "--self-test":
        return self_test()
    problems = check(pathlib.Path(sys.argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
