_unix_install_cv_cli() {
  set -e
  CV_CLI_DIR="${HOME}/.local/bin"
  # The tools' own errors would only repeat in English what these messages say.
  if ! mkdir -p "$CV_CLI_DIR" 2>/dev/null; then
    echo "Ordner ${CV_CLI_DIR} für die wk CLI konnte nicht angelegt werden (schreibgeschützt oder kein Platz frei)."
    exit 1
  fi
  MANIFEST_URL=__CV_CLI_MANIFEST_URL__
  CV_CLI_ALLOWED_HOSTS=__CV_CLI_ALLOWED_HOSTS__
  CV_CLI_ALLOW_LOOPBACK_HTTP=__CV_CLI_ALLOW_LOOPBACK_HTTP__
  CV_CLI_STAGED=""
  if ! CV_CLI_TMP="$(mktemp -d 2>/dev/null)"; then
    echo "Temporärer Ordner für den Download der wk CLI konnte nicht angelegt werden."
    exit 1
  fi
  trap 'rm -rf "$CV_CLI_TMP"; [ -z "$CV_CLI_STAGED" ] || rm -f "$CV_CLI_STAGED"; [ -z "${_cv_cli_block_file:-}" ] || rm -f "$_cv_cli_block_file"' EXIT

  local protocols="=https"
  if [ "$CV_CLI_ALLOW_LOOPBACK_HTTP" = "1" ]; then
    protocols="=http,https"
  fi
  # Fetches $1 into $2 once, with curl's further options after $3; sets fetch_status and
  # fetch_next. Anything but a whole 2xx or 3xx answer ends the script with the message that
  # $3 starts: curl's own failure would end it first under `set -e`, in curl's English.
  _cv_cli_fetch_once() {
    local once_url="$1" once_out="$2" once_message="$3" once_answer once_code=0 once_reason
    shift 3
    once_answer="$(curl --fail --silent --show-error --proto "$protocols" "$@" \
      -w '%{http_code}\n%{redirect_url}' -o "$once_out" "$once_url" 2>"$CV_CLI_TMP/curl-error")" ||
      once_code=$?
    fetch_status="$(printf '%s\n' "$once_answer" | sed -n 1p)"
    fetch_next="$(printf '%s\n' "$once_answer" | sed -n 2p)"
    case "$fetch_status" in
      2??|3??)
        [ "$once_code" -ne 0 ] || return 0
        ;;
      ""|000) ;;
      *)
        echo "$once_message (HTTP ${fetch_status}): ${once_url}"
        exit 1
        ;;
    esac
    # No whole answer: what curl says of the connection is the only reason there is.
    once_reason="$(head -n 1 "$CV_CLI_TMP/curl-error" 2>/dev/null)" || true
    echo "$once_message (${once_reason:-curl ${once_code}}): ${once_url}"
    exit 1
  }
  # Fetches $1 into $2, following redirects by hand and only within the address's own scheme,
  # host and port; $3 starts the message of a failed fetch, $4 that of a refused redirect.
  _cv_cli_fetch_within_origin() {
    local fetch_url="$1" fetch_status fetch_next fetch_hops=0
    while :; do
      _cv_cli_fetch_once "$fetch_url" "$2" "$3"
      case "$fetch_status" in
        2??) return 0 ;;
      esac
      if [ -z "$fetch_next" ] || [ "$fetch_hops" -ge 10 ]; then
        echo "$3: zu viele oder leere Weiterleitungen."
        exit 1
      fi
      if ! python3 -c '__CV_CLI_SAME_ORIGIN_PROGRAM__' "$fetch_url" "$fetch_next"; then
        echo "$4 (${fetch_url} nach ${fetch_next})."
        exit 1
      fi
      fetch_url="$fetch_next"
      fetch_hops=$((fetch_hops + 1))
    done
  }

  # The manifest says what to download and which digest vouches for it, so it may not come
  # from anywhere its own address does not name.
  _cv_cli_fetch_within_origin "$MANIFEST_URL" "$CV_CLI_TMP/manifest.json" \
    "Manifest der wk CLI konnte nicht geladen werden" \
    "Manifest abgelehnt: Das Manifest der wk CLI folgt keiner Weiterleitung auf einen anderen Host"

  local os arch platform_key
  os="$(uname -s)"
  arch="$(uname -m)"
  case "$os/$arch" in
    Darwin/arm64) platform_key="darwin_arm64" ;;
    Darwin/x86_64) platform_key="darwin_amd64" ;;
    Linux/x86_64|Linux/amd64) platform_key="linux_amd64" ;;
    Linux/aarch64|Linux/arm64) platform_key="linux_arm64" ;;
    *)
      echo "Nicht unterstützte Plattform: ${os}/${arch}"
      exit 1
      ;;
  esac

  local download_info download_url download_sha256 download_allowed
  download_info="$(python3 - "$CV_CLI_TMP/manifest.json" "$platform_key" "$CV_CLI_ALLOWED_HOSTS" "$CV_CLI_ALLOW_LOOPBACK_HTTP" <<'CV_CLI_PY'
__CV_CLI_MANIFEST_PROGRAM__
CV_CLI_PY
)"
  download_url="$(printf '%s\n' "$download_info" | sed -n 1p)"
  download_sha256="$(printf '%s\n' "$download_info" | sed -n 2p)"
  download_allowed="$(printf '%s\n' "$download_info" | sed -n 3p)"
  if [ -z "$download_url" ]; then
    echo "Download-URL für ${platform_key} nicht gefunden."
    exit 1
  fi
  if [ "$download_allowed" != "1" ]; then
    echo "Download-URL ${download_url} abgelehnt: nur HTTPS vom Manifest- oder Homepage-Host ist erlaubt."
    exit 1
  fi

  echo "Lade wk CLI von ${download_url} ..."
  if [ -n "$download_sha256" ]; then
    local fetch_status fetch_next
    _cv_cli_fetch_once "$download_url" "$CV_CLI_TMP/cv" "Download der wk CLI fehlgeschlagen" \
      --location --proto-redir "=https"
    case "$fetch_status" in
      2??) ;;
      *)
        # A redirect that names no target: curl stops there.
        echo "Download der wk CLI fehlgeschlagen (HTTP ${fetch_status}): ${download_url}"
        exit 1
        ;;
    esac
  else
    # Nothing vouches for the file but the host it comes from.
    _cv_cli_fetch_within_origin "$download_url" "$CV_CLI_TMP/cv" "Download der wk CLI fehlgeschlagen" \
      "Download abgelehnt: Ohne Prüfsumme im Manifest folgt der Download keiner Weiterleitung auf einen anderen Host"
  fi

  if [ ! -s "$CV_CLI_TMP/cv" ]; then
    rm -f "$CV_CLI_TMP/cv"
    echo "Die heruntergeladene wk CLI ist leer und wurde verworfen."
    exit 1
  fi
  if [ -n "$download_sha256" ]; then
    local actual_sha256
    actual_sha256="$(python3 -c 'import hashlib, sys; print(hashlib.sha256(open(sys.argv[1], "rb").read()).hexdigest())' "$CV_CLI_TMP/cv")"
    if [ "$actual_sha256" != "$download_sha256" ]; then
      rm -f "$CV_CLI_TMP/cv"
      echo "Prüfsumme der wk CLI stimmt nicht (erwartet ${download_sha256}, erhalten ${actual_sha256}). Der Download wurde verworfen."
      exit 1
    fi
  fi

  if ! CV_CLI_STAGED="$(mktemp "$CV_CLI_DIR/.wk.XXXXXX" 2>/dev/null)" ||
    ! cp "$CV_CLI_TMP/cv" "$CV_CLI_STAGED" 2>/dev/null; then
    echo "wk CLI konnte nicht in ${CV_CLI_DIR} abgelegt werden (schreibgeschützt oder kein Platz frei). Die installierte Version bleibt."
    exit 1
  fi
  chmod 755 "$CV_CLI_STAGED"
  if [ "$os" = "Darwin" ]; then
    xattr -cr "$CV_CLI_STAGED" 2>/dev/null || true
    if ! command -v codesign >/dev/null 2>&1; then
      echo "codesign nicht gefunden. wk CLI kann auf macOS nicht ausgeführt werden."
      exit 1
    fi
    codesign --force --sign - --timestamp=none "$CV_CLI_STAGED"
  fi

  mv -f "$CV_CLI_STAGED" "$CV_CLI_DIR/wk"
  CV_CLI_STAGED=""
  ln -sfn wk "$CV_CLI_DIR/cv"

  _unix_ensure_local_bin_in_path

  export PATH="$CV_CLI_DIR:$PATH"
  "$CV_CLI_DIR/wk" --version
  "$CV_CLI_DIR/wk" agent install || true
}