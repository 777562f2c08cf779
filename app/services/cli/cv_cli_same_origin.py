import sys
from urllib.parse import urlsplit
def origin(address):
    parts = urlsplit(address)
    scheme = parts.scheme.lower()
    port = parts.port or {"http": 80, "https": 443}.get(scheme)
    return scheme, (parts.hostname or "").lower(), port, parts.username is None
try:
    before, after = origin(sys.argv[1]), origin(sys.argv[2])
except ValueError:
    sys.exit(1)
sys.exit(0 if after[1] and after[3] and before[:3] == after[:3] else 1)
