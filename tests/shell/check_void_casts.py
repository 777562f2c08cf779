#!/usr/bin/python3
"""Fails on a cast to void in our C++ sources.

Usage: check_void_casts.py SOURCE_ROOT
Every QCoro::Task is [[nodiscard]] (app/core/task_nodiscard.h), so a task started and dropped
fails the build; a cast to void would silence that. Nothing else of ours needs one either: an
unused parameter stays unnamed or takes [[maybe_unused]].
"""
import pathlib
import re
import sys

FOLDERS = ["app", "host", "git-credential", "tools", "tests", "bench"]
CAST = re.compile(r"\(\s*void\s*\)\s*[A-Za-z_(*&:\[]|static_cast\s*<\s*void\s*>|std::ignore\s*=")


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    problems = []
    for folder in FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp") or "node_modules" in source.parts:
                continue
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                if CAST.search(line.split("//")[0]):
                    problems.append(f"{source.relative_to(root)}:{number}: {line.strip()}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
