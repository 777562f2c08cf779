mkdir -p "$HOME/.local/bin" "$HOME/.local/lib"
case "$(uname -s)/$(uname -m)" in
  Darwin/arm64) platform="macos-arm64"; expected="$CODE_SERVER_SHA256_MACOS_ARM64" ;;
  Darwin/x86_64) platform="macos-amd64"; expected="$CODE_SERVER_SHA256_MACOS_AMD64" ;;
  Linux/x86_64|Linux/amd64) platform="linux-amd64"; expected="$CODE_SERVER_SHA256_LINUX_AMD64" ;;
  Linux/aarch64|Linux/arm64) platform="linux-arm64"; expected="$CODE_SERVER_SHA256_LINUX_ARM64" ;;
  *) echo "Nicht unterstützte Plattform: $(uname -s)/$(uname -m)"; exit 1 ;;
esac
if [ -z "$CODE_SERVER_VERSION" ] || [ -z "$expected" ]; then
  echo "Für code-server ${CODE_SERVER_VERSION} (${platform}) ist keine Prüfsumme hinterlegt."
  exit 1
fi
name="code-server-${CODE_SERVER_VERSION}-${platform}"
work_dir="$(mktemp -d)"
trap 'rm -rf "$work_dir"' EXIT
echo "Lade code-server ${CODE_SERVER_VERSION} (${platform})..."
curl -fsSL --proto '=https' --proto-redir '=https' -o "$work_dir/$name.tar.gz" "$CODE_SERVER_BASE_URL/v$CODE_SERVER_VERSION/$name.tar.gz"
if command -v shasum >/dev/null 2>&1; then
  actual="$(shasum -a 256 "$work_dir/$name.tar.gz" | awk '{print $1}')"
else
  actual="$(sha256sum "$work_dir/$name.tar.gz" | awk '{print $1}')"
fi
if [ "$actual" != "$expected" ]; then
  echo "Prüfsumme von code-server stimmt nicht (erwartet $expected, erhalten $actual)."
  exit 1
fi
tar -xzf "$work_dir/$name.tar.gz" -C "$work_dir"
target="$HOME/.local/lib/code-server-${CODE_SERVER_VERSION}"
rm -rf "$target"
mv "$work_dir/$name" "$target"
ln -sfn "$target/bin/code-server" "$HOME/.local/bin/code-server"
export PATH="$HOME/.local/bin:$PATH"
code-server --version
