#!/usr/bin/python3
"""Fails on a way of our C++ sources to silence the compiler about a dropped task.

Usage: check_void_casts.py SOURCE_ROOT
       check_void_casts.py --self-test
Every QCoro::Task is [[nodiscard]] and gnu::warn_unused (app/core/task_nodiscard.h), so a task
started and dropped, or kept in a variable that is never used, fails the build. What silences
those warnings is refused: a cast to void, `std::ignore =`, Q_UNUSED of a call or of a variable
whose type is deduced or a task, and [[maybe_unused]] on such a variable. Nothing else of ours
needs them either: an unused parameter stays unnamed or takes [[maybe_unused]] or Q_UNUSED, and a
variable kept only for its side effect names its type.
"""
import pathlib
import re
import sys

FOLDERS = ["app", "host", "git-credential", "tools", "tests", "bench"]
CAST = re.compile(r"\(\s*void\s*\)\s*[A-Za-z_(*&:\[]|static_cast\s*<\s*void\s*>|std::ignore\s*=")
# Q_UNUSED of anything but a name: a call's result, which may be a task.
UNUSED_CALL = re.compile(r"\bQ_UNUSED\s*\([^;]*\(")
UNUSED_NAME = re.compile(r"\bQ_UNUSED\s*\(\s*(\w+)\s*\)")
# A variable whose type the reader cannot tell from a task's.
DEDUCED = r"(?:auto\b|(?:QCoro::)?Task\s*<)"
MAYBE_UNUSED_DEDUCED = re.compile(r"\[\[maybe_unused\]\]\s*(?:(?:static|const|constexpr|inline)\s+)*" + DEDUCED)
DEDUCED_VARIABLE = re.compile(r"(?:\bauto|\bTask\s*<[^;=()]*>)\s*[&*]*\s*(\w+)\s*[={]")


def problems_in(text: str) -> list[tuple[int, str]]:
    """The lines of one source that silence a dropped task, with their numbers."""
    lines = [line.split("//")[0] for line in text.splitlines()]
    deduced = {match.group(1) for line in lines for match in DEDUCED_VARIABLE.finditer(line)}
    found = []
    for number, line in enumerate(lines, 1):
        names = {match.group(1) for match in UNUSED_NAME.finditer(line)}
        if (CAST.search(line) or UNUSED_CALL.search(line) or MAYBE_UNUSED_DEDUCED.search(line)
                or names & deduced):
            found.append((number, line.strip()))
    return found


def self_test() -> int:
    """Shows each form refused and the forms our sources use passing."""
    refused = {
        "a cast to void": "(void)startWork();",
        "a static cast to void": "static_cast<void>(startWork());",
        "std::ignore": "std::ignore = startWork();",
        "Q_UNUSED of a call": "Q_UNUSED(startWork());",
        "Q_UNUSED of a member call": "Q_UNUSED(m_queue->start(job));",
        "Q_UNUSED of a task variable": "auto task = startWork();\nQ_UNUSED(task);",
        "Q_UNUSED of a declared task": "QCoro::Task<> task = startWork();\nQ_UNUSED(task);",
        "[[maybe_unused]] on a deduced variable": "[[maybe_unused]] auto task = startWork();",
        "[[maybe_unused]] on a const deduced variable": "[[maybe_unused]] const auto task = startWork();",
        "[[maybe_unused]] on a task": "[[maybe_unused]] QCoro::Task<bool> task = startWork();",
    }
    allowed = {
        "Q_UNUSED of a parameter": "void f(int pid) {\n    Q_UNUSED(pid);\n}",
        "Q_UNUSED of a structured binding": "for (const auto& [name, value] : headers) {\n    Q_UNUSED(value);\n}",
        "[[maybe_unused]] on a parameter": "void f([[maybe_unused]] int pid) {}",
        "[[maybe_unused]] on a variable of a named type":
            "[[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);",
        "an awaited task": "auto task = startWork();\nco_await task;",
        "a cast in a comment": "// (void)startWork() would silence it",
    }
    failures = [f"not refused: {name}" for name, text in refused.items() if not problems_in(text)]
    failures += [f"refused: {name}" for name, text in allowed.items() if problems_in(text)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main() -> int:
    if sys.argv[1] == "--self-test":
        return self_test()
    root = pathlib.Path(sys.argv[1])
    problems = []
    for folder in FOLDERS:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp") or "node_modules" in source.parts:
                continue
            for number, line in problems_in(source.read_text(encoding="utf-8")):
                problems.append(f"{source.relative_to(root)}:{number}: {line}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
