#!/usr/bin/python3
"""Fails on an include of app/ that breaks the layer table of docs/ARCHITECTURE.md.

Usage: check_layers.py APP_FOLDER
Each rule names the folders a layer may include from, or single headers where the table allows
only those. The domain rules among the services are their own table and not checked here.
"""
import pathlib
import re
import sys

LOWER = ["system", "core", "utils", "models", "platform", "l10n", "generated", "services"]

# layer -> (folders it may include from, single headers it may include)
RULES = {
    "system": ({"system"}, {"core/fk_logger.h", "core/signal_wait.h", "core/background_task.h"}),
    "core": ({"core", "system"}, {"utils/compile_time_env.h"}),
    "utils": ({"utils", "system", "core"}, {"models/workspace_models.h", "models/workspace_project.h"}),
    "models": ({"models"}, {"core/signal_wait.h"}),
    "platform": ({"platform"}, set()),
    "l10n": ({"l10n", "generated", "models", "utils"}, set()),
    "services": ({"system", "core", "utils", "models", "platform", "l10n", "generated", "services"}, set()),
    "theme": ({"theme"}, set()),
    "shell": (set(LOWER) | {"theme", "shell"}, set()),
    "screens": (set(LOWER) | {"theme", "shell", "screens"}, set()),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.MULTILINE)


def main() -> int:
    app = pathlib.Path(sys.argv[1])
    problems = []
    for source in sorted(app.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        layer = source.relative_to(app).parts[0]
        if layer not in RULES:
            continue
        folders, headers = RULES[layer]
        for match in INCLUDE.finditer(source.read_text(encoding="utf-8")):
            folder, rest = match.group(1), match.group(2)
            if folder in folders or f"{folder}/{rest}" in headers:
                continue
            problems.append(f"{source.relative_to(app)}: {layer}/ may not include {folder}/{rest}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
