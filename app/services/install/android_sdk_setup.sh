
dev_android_cli_tool() {
  local sdk="$1" tool="$2" dir
  for dir in "$sdk/cmdline-tools/latest/bin" "$sdk/tools/bin"; do
    if [ -f "$dir/$tool.bat" ]; then printf '%s\n' "$dir/$tool.bat"; return 0; fi
    if [ -f "$dir/$tool" ]; then printf '%s\n' "$dir/$tool"; return 0; fi
  done
  for dir in "$sdk"/cmdline-tools/*; do
    if [ -f "$dir/bin/$tool.bat" ]; then printf '%s\n' "$dir/bin/$tool.bat"; return 0; fi
    if [ -f "$dir/bin/$tool" ]; then printf '%s\n' "$dir/bin/$tool"; return 0; fi
  done
  return 1
}

dev_android_has_cli_tool() {
  dev_android_cli_tool "$1" "$2" >/dev/null 2>&1
}

dev_android_run_cli_tool() {
  local tool_path="$1"
  shift
  "$tool_path" "$@"
}

dev_android_detect_abi() {
  case "$(uname -m)" in
    x86_64|amd64) ANDROID_ABI="x86_64" ;;
    arm64|aarch64) ANDROID_ABI="arm64-v8a" ;;
    *)
      echo "Unbekannte Architektur, verwende x86_64"
      ANDROID_ABI="x86_64"
      ;;
  esac
  export ANDROID_ABI
}

dev_android_resolve_sdk_home() {
  if [ -n "${ANDROID_HOME:-}" ] && [ -d "$ANDROID_HOME" ]; then
    printf '%s\n' "$ANDROID_HOME"
  elif [ -n "${ANDROID_SDK_ROOT:-}" ] && [ -d "$ANDROID_SDK_ROOT" ]; then
    printf '%s\n' "$ANDROID_SDK_ROOT"
  else
    printf '%s\n' "${HOME}/Library/Android/sdk"
  fi
}

dev_android_resolve_java_home() {
  local candidate
  if [ -n "${JAVA_HOME:-}" ] && [ -d "$JAVA_HOME" ]; then
    printf '%s\n' "$JAVA_HOME"
    return 0
  fi
  if command -v asdf >/dev/null 2>&1; then
    candidate="$(asdf where java 2>/dev/null || true)"
    if [ -n "$candidate" ] && [ -d "$candidate" ]; then
      printf '%s\n' "$candidate"
      return 0
    fi
  fi
  for candidate in "/Applications/Android Studio.app/Contents/jbr/Contents/Home" "/usr/lib/jvm/java-17-openjdk" "/usr/lib/jvm/java-17"; do
    if [ -d "$candidate" ]; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
  printf '\n'
}

dev_android_sha256() {
  if command -v shasum >/dev/null 2>&1; then
    shasum -a 256 "$1" | awk '{print $1}'
  else
    sha256sum "$1" | awk '{print $1}'
  fi
}

dev_android_ensure_cmdline_tools() {
  local sdk="$1" archive expected actual
  if dev_android_has_cli_tool "$sdk" sdkmanager; then
    return 0
  fi
  case "$(uname -s)" in
    Darwin) archive="$ANDROID_TOOLS_MAC_ARCHIVE"; expected="$ANDROID_TOOLS_MAC_SHA256" ;;
    *) archive="$ANDROID_TOOLS_LINUX_ARCHIVE"; expected="$ANDROID_TOOLS_LINUX_SHA256" ;;
  esac
  if [ -z "$archive" ] || [ -z "$expected" ]; then
    echo "Für die Android Command Line Tools ist keine Prüfsumme hinterlegt." >&2
    exit 1
  fi
  echo "Lade Android Command Line Tools..."
  mkdir -p "$sdk/cmdline-tools"
  ANDROID_TOOLS_TMP="$(mktemp -d)"
  trap 'rm -rf "$ANDROID_TOOLS_TMP"' EXIT
  local tmp_dir="$ANDROID_TOOLS_TMP"
  curl -fsSL --proto '=https' --proto-redir '=https' -o "$tmp_dir/cmdline-tools.zip" "$ANDROID_TOOLS_BASE_URL/android/repository/$archive"
  actual="$(dev_android_sha256 "$tmp_dir/cmdline-tools.zip")"
  if [ "$actual" != "$expected" ]; then
    echo "Prüfsumme der Android Command Line Tools stimmt nicht (erwartet $expected, erhalten $actual)." >&2
    exit 1
  fi
  unzip -qo "$tmp_dir/cmdline-tools.zip" -d "$tmp_dir/unpacked"
  rm -rf "$sdk/cmdline-tools/latest"
  mkdir -p "$sdk/cmdline-tools/latest"
  if [ -d "$tmp_dir/unpacked/cmdline-tools" ]; then
    (shopt -s dotglob; mv "$tmp_dir/unpacked/cmdline-tools"/* "$sdk/cmdline-tools/latest/")
  else
    (shopt -s dotglob; mv "$tmp_dir/unpacked"/* "$sdk/cmdline-tools/latest/")
  fi
  if ! dev_android_has_cli_tool "$sdk" sdkmanager; then
    echo "sdkmanager wurde nicht installiert"
    ls -la "$sdk/cmdline-tools/latest" >&2 || true
    ls -la "$sdk/cmdline-tools/latest/bin" >&2 || true
    exit 1
  fi
}

dev_android_shell_word() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

dev_android_configure_env() {
  local sdk="$1" profile quoted block_file
  export ANDROID_HOME="$sdk"
  export ANDROID_SDK_ROOT="$sdk"
  export PATH="$sdk/emulator:$sdk/platform-tools:$sdk/cmdline-tools/latest/bin:$PATH"
  if [ -f "$HOME/.zshrc" ]; then
    profile="$HOME/.zshrc"
  elif [ -f "$HOME/.bashrc" ]; then
    profile="$HOME/.bashrc"
  else
    profile="$HOME/.zshrc"
    touch "$profile"
  fi
  _cv_startup_file_markers_whole "$profile" "# BEGIN corvana android-sdk" "# END corvana android-sdk" || return 1
  if ! grep -Fqx -- "# BEGIN corvana android-sdk" "$profile" 2>/dev/null; then
    quoted="$(dev_android_shell_word "$sdk")"
    block_file="$(mktemp)"
    {
      printf '%s\n' "# BEGIN corvana android-sdk"
      printf 'export ANDROID_HOME=%s\n' "$quoted"
      printf 'export ANDROID_SDK_ROOT=%s\n' "$quoted"
      printf 'export PATH=%s/emulator:%s/platform-tools:%s/cmdline-tools/latest/bin:"$PATH"\n' "$quoted" "$quoted" "$quoted"
      printf '%s' "# END corvana android-sdk"
    } > "$block_file"
    _cv_append_block "$profile" "$block_file"
    rm -f "$block_file"
  fi
}

dev_android_create_default_avd() {
  local sdk="$1" avdmanager emulator system_image
  if ! avdmanager="$(dev_android_cli_tool "$sdk" avdmanager)"; then
    echo "avdmanager nicht gefunden, überspringe AVD-Erstellung"
    return 0
  fi
  if [ -f "$sdk/emulator/emulator" ]; then
    emulator="$sdk/emulator/emulator"
  else
    echo "Emulator-Binary nicht gefunden, überspringe AVD-Erstellung"
    return 0
  fi
  if "$emulator" -list-avds 2>/dev/null | grep -Fqx -- "$AVD_NAME"; then
    echo "AVD $AVD_NAME existiert bereits"
    return 0
  fi
  echo "Erstelle Android-Emulator $AVD_NAME..."
  system_image="system-images;android-35;google_apis;${ANDROID_ABI}"
  echo "no" | dev_android_run_cli_tool "$avdmanager" create avd -n "$AVD_NAME" -k "$system_image" -d pixel || true
}

dev_android_detect_abi
SDK_HOME="$(dev_android_resolve_sdk_home)"
mkdir -p "$SDK_HOME"
JAVA_HOME_CANDIDATE="$(dev_android_resolve_java_home)"
if [ -n "$JAVA_HOME_CANDIDATE" ]; then
  export JAVA_HOME="$JAVA_HOME_CANDIDATE"
  export PATH="$JAVA_HOME/bin:$PATH"
fi
if ! command -v java >/dev/null 2>&1 && ! command -v java.exe >/dev/null 2>&1; then
  echo "Kein Java gefunden. Das Android SDK braucht ein JDK. Android Studio bringt eines mit."
  exit 1
fi
dev_android_ensure_cmdline_tools "$SDK_HOME"
dev_android_configure_env "$SDK_HOME"
SDKMANAGER="$(dev_android_cli_tool "$SDK_HOME" sdkmanager)"
echo "Akzeptiere Android SDK Lizenzen..."
yes | dev_android_run_cli_tool "$SDKMANAGER" --licenses >/dev/null 2>&1 || true
echo "Installiere Android SDK Pakete..."
dev_android_run_cli_tool "$SDKMANAGER" --install \
__ANDROID_SDK_PACKAGES__
dev_android_create_default_avd "$SDK_HOME"
echo "Android SDK bereit unter $SDK_HOME"
"$SDK_HOME/platform-tools/adb" version
