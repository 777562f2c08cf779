#!/usr/bin/python3
"""Stands in for the user's browser in the accessibility test: the app hands it the sign-in
address (through BROWSER), and it loads the page and follows the redirects to the app's
loopback callback, as a browser would. Loopback addresses only. With
ZEVURAR_TEST_BROWSER_RECORD set, it appends each address it was handed and the status its page
answered with (or "failed") to that file, for tests that check what the app opened."""
import os
import sys
import urllib.error
import urllib.parse
import urllib.request

url = sys.argv[1]
if urllib.parse.urlparse(url).hostname not in ("127.0.0.1", "localhost"):
    sys.exit(2)
status = "failed"
try:
    with urllib.request.urlopen(url, timeout=20) as page:
        page.read()
        status = str(page.status)
except urllib.error.HTTPError as error:
    status = str(error.code)
    raise
finally:
    record = os.environ.get("ZEVURAR_TEST_BROWSER_RECORD")
    if record:
        with open(record, "a") as opened:
            opened.write(f"{url} {status}\n")
