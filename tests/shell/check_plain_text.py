#!/usr/bin/env python3
"""Fails when a Text or TextEdit in the app's QML leaves its textFormat to Qt.

Qt reads a text that merely looks like markup as rich text (bold, links, images fetched from
any address), and names and messages from the backend or the sign-in provider reach almost
every label. So every text item states its format; one that really shows markup says
`textFormat: Text.RichText` and escapes what comes from outside.

Usage: check_plain_text.py FILE.qml...   (exit code 1 and one line per offender)
"""

import re
import sys

DECLARATION = re.compile(r"(?<![\w.])(Text|TextEdit)\s*\{")


def strip_comments_and_strings(source):
    """The source with comments and string contents blanked out, offsets kept."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", source[i:end]))
            i = end
        elif c in "\"'`":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            out.append(c + re.sub(r"[^\n]", " ", source[i + 1:j]) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def offenders(path):
    with open(path, encoding="utf-8") as handle:
        source = strip_comments_and_strings(handle.read())
    found = []
    for match in DECLARATION.finditer(source):
        start = match.end()
        depth, i = 1, start
        own = []  # the block's text at its own level, nested objects left out
        while i < len(source) and depth > 0:
            c = source[i]
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
            elif depth == 1:
                own.append(c)
            i += 1
        if not re.search(r"(^|[\s;])textFormat\s*:", "".join(own)):
            line = source.count("\n", 0, match.start()) + 1
            found.append(f"{path}:{line}: {match.group(1)} without textFormat")
    return found


def main(paths):
    problems = [problem for path in paths for problem in offenders(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
