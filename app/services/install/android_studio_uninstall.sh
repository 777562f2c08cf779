
if [ -d "$APPLICATIONS_DIR/Android Studio.app" ]; then
  if ! brew uninstall --cask android-studio; then
    echo "Android Studio konnte nicht deinstalliert werden."
    exit 1
  fi
fi
