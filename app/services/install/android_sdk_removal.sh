
_cv_android_remove() {
  local path="$1" home_dir resolved
  [ -n "$path" ] || return 0
  [ -e "$path" ] || [ -L "$path" ] || return 0
  # A mistaken ANDROID_HOME must never take the home folder, one above it or "/" with it.
  home_dir="$(cd "$HOME" 2>/dev/null && pwd -P || true)"
  resolved="$(cd "$path" 2>/dev/null && pwd -P || true)"
  if [ -n "$resolved" ] && [ -n "$home_dir" ]; then
    case "$home_dir/" in
      "$resolved"/*|"$resolved")
        echo "Nicht entfernt (geschützter Ordner): $path"
        return 0
        ;;
    esac
  fi
  if [ "$resolved" = "/" ]; then
    echo "Nicht entfernt (geschützter Ordner): $path"
    return 0
  fi
  rm -rf "$path"
  if [ -e "$path" ]; then
    echo "Konnte nicht entfernen: $path"
    return 1
  fi
  echo "Entfernt: $path"
}

_cv_android_strip_profile() {
  local profile="$1" stripped
  [ -f "$profile" ] || return 0
  _cv_startup_file_markers_whole "$profile" "# BEGIN corvana android-sdk" "# END corvana android-sdk" || return 1
  grep -Fqx -- "# BEGIN corvana android-sdk" "$profile" || return 0
  stripped="$(mktemp)"
  # Only a complete block goes; every other byte of the file stays as it was.
  perl -0777 -pe 's/^# BEGIN corvana android-sdk\n(?:.*\n)*?# END corvana android-sdk(?:\n|\z)//mg' "$profile" > "$stripped"
  _cv_replace_file "$profile" "$stripped" || { rm -f "$stripped"; return 1; }
  rm -f "$stripped"
}

_cv_android_remove "${ANDROID_HOME:-}"
_cv_android_remove "${ANDROID_SDK_ROOT:-}"
_cv_android_remove "$HOME/Library/Android/sdk"
_cv_android_remove "$HOME/Android/Sdk"
_cv_android_remove "$HOME/Android/sdk"
_cv_android_strip_profile "$HOME/.zshrc"
_cv_android_strip_profile "$HOME/.bashrc"
if [ -e "$APPLICATIONS_DIR/Android Studio.app" ]; then
  echo "Android Studio ist weiterhin vorhanden."
  exit 1
fi
if [ -e "$HOME/Library/Android/sdk/platform-tools/adb" ] || [ -e "$HOME/Android/Sdk/platform-tools/adb" ]; then
  echo "Android SDK ist weiterhin vorhanden."
  exit 1
fi
echo "Android SDK entfernt."
