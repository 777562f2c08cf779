if ! command -v brew >/dev/null 2>&1; then
  echo "Homebrew wird benötigt"
  exit 1
fi
brew tap xcodesorg/made
brew install xcodes aria2 cocoapods
XCODES="$(command -v xcodes || true)"
if [ -z "$XCODES" ]; then
  echo "xcodes CLI nicht gefunden"
  exit 1
fi
if [ ! -d "$DEVELOPER_DIR" ]; then
  echo "Installiere Xcode $XCODE_VERSION über xcodes (Apple-ID kann abgefragt werden)..."
  "$XCODES" install "$XCODE_VERSION" --update || "$XCODES" install "$XCODE_VERSION"
fi
"$XCODES" select "$XCODE_VERSION" || true
if [ -d "$DEVELOPER_DIR" ] && [ "$(xcode-select -p 2>/dev/null || true)" != "$DEVELOPER_DIR" ]; then
  echo "Setze xcode-select auf $DEVELOPER_DIR (Administratorpasswort kann abgefragt werden)..."
  sudo xcode-select -s "$DEVELOPER_DIR"
fi
if command -v xcodebuild >/dev/null 2>&1; then
  sudo xcodebuild -license accept || true
  sudo xcodebuild -runFirstLaunch || true
  xcodebuild -version
else
  echo "xcodebuild nicht gefunden nach Xcode-Installation"
  exit 1
fi
echo "Installiere iOS Simulator-Runtimes..."
while IFS= read -r runtime; do
  [ -n "$runtime" ] || continue
  echo "Runtime: $runtime"
  "$XCODES" runtimes install "$runtime" || true
done <<< "$RUNTIMES"
pod --version || true
echo "Xcode/iOS-Entwicklungsumgebung bereit"
