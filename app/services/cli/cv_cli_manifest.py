import json, re, sys
from urllib.parse import urlsplit

manifest_path, platform_key, allowed_hosts, allow_loopback_http = sys.argv[1:5]
with open(manifest_path, encoding="utf-8") as handle:
    manifest = json.load(handle)
if not isinstance(manifest, dict):
    manifest = {}

def text(value):
    return value.strip() if isinstance(value, str) else ""

def build_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return str(int(value)) if value.is_integer() else str(value)
    return text(value)

downloads = manifest.get("downloads")
entry = downloads.get(platform_key) if isinstance(downloads, dict) else None
url = ""
digest = ""
if isinstance(entry, str):
    url = entry.strip()
elif isinstance(entry, dict):
    url = text(entry.get("url"))
    digest = text(entry.get("sha256"))

label = text(manifest.get("version_label"))
if not label:
    version = text(manifest.get("version"))
    build = build_text(manifest.get("build"))
    label = version + "-" + build if version and build and build != "0" else version
if url and label and "/latest/" in url:
    url = url.replace("/latest/", "/" + label + "/", 1)

if digest:
    digest = digest.lower()
    if digest.startswith("sha256:"):
        digest = digest[7:]
    if not re.fullmatch(r"[0-9a-f]{64}", digest):
        digest = "invalid"

allowed = False
if url and not any(ord(c) < 33 or ord(c) == 127 for c in url):
    parts = urlsplit(url)
    host = (parts.hostname or "").lower()
    loopback = host == "localhost" or host == "::1" or host.startswith("127.")
    scheme = parts.scheme.lower()
    if host in allowed_hosts.split() and parts.username is None:
        allowed = scheme == "https" or (scheme == "http" and allow_loopback_http == "1" and loopback)
url = "".join(c if ord(c) >= 32 and ord(c) != 127 else "?" for c in url)
print(url)
print(digest)
print("1" if allowed else "0")
