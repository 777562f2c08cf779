#!/usr/bin/python3
"""Stands in for the user's browser in the accessibility test: the app hands it the sign-in
address (through BROWSER), and it loads the page and follows the redirects to the app's
loopback callback, as a browser would. Loopback addresses only."""
import sys
import urllib.parse
import urllib.request

url = sys.argv[1]
if urllib.parse.urlparse(url).hostname not in ("127.0.0.1", "localhost"):
    sys.exit(2)
with urllib.request.urlopen(url, timeout=20) as page:
    page.read()
