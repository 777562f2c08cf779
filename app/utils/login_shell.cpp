#include "utils/login_shell.h"

#include <QRegularExpression>

// The bash twin of this file's rule is loginShellScript(); a change to one is a change to both.

QString loginShellName(const std::optional<QString>& shellPath) {
    QString name = shellPath.value_or(QString()).trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    // Homebrew and hand-built shells are often installed as "zsh-5.9" and the like.
    static const QRegularExpression version(QStringLiteral("[-_]?[0-9][0-9.]*$"));
    const QRegularExpressionMatch match = version.match(name);
    if (match.hasMatch() && match.capturedStart() > 0)
        name.truncate(match.capturedStart());
    return name;
}

QString loginShellPath(const std::optional<QString>& shellVariable, const QString& accountShell) {
    const QString shell = shellVariable.value_or(QString());
    return shell.isEmpty() ? accountShell : shell;
}

QString loginShellKind(const std::optional<QString>& shellPath) {
    const QString name = loginShellName(shellPath);
    if (name == QLatin1String("zsh") || name == QLatin1String("fish"))
        return name;
    if (name == QLatin1String("pwsh") || name == QLatin1String("powershell"))
        return QStringLiteral("powershell");
    if (name == QLatin1String("bash") || name.isEmpty())
        return QStringLiteral("bash");
    return QStringLiteral("posix");
}

QString loginShellScript() {
    return QStringLiteral(R"BASH(_cv_login_shell_path() {
  local shell_path="${SHELL:-}" user_name
  if [ -z "$shell_path" ]; then
    user_name="$(id -un 2>/dev/null || printf '%s' "${USER:-}")"
    if command -v getent >/dev/null 2>&1; then
      shell_path="$(getent passwd "$user_name" 2>/dev/null | awk -F: 'NR == 1 {print $NF}')"
    fi
    if [ -z "$shell_path" ] && [ -r /etc/passwd ]; then
      shell_path="$(awk -F: -v user="$user_name" '$1 == user {print $NF; exit}' /etc/passwd 2>/dev/null)"
    fi
  fi
  printf '%s' "$shell_path"
}

_cv_login_shell_name() {
  local name="$1"
  name="${name#"${name%%[![:space:]]*}"}"
  name="${name%"${name##*[![:space:]]}"}"
  name="${name//\\//}"
  name="${name##*/}"
  name="$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')"
  name="${name%.exe}"
  if [[ "$name" =~ [-_]?[0-9][0-9.]*$ ]] && [ "${#BASH_REMATCH[0]}" -lt "${#name}" ]; then
    name="${name:0:$((${#name} - ${#BASH_REMATCH[0]}))}"
  fi
  printf '%s' "$name"
}

_cv_login_shell_kind() {
  local name
  name="$(_cv_login_shell_name "$1")"
  case "$name" in
    zsh|fish) printf '%s' "$name" ;;
    pwsh|powershell) printf 'powershell' ;;
    bash|'') printf 'bash' ;;
    *) printf 'posix' ;;
  esac
}
)BASH");
}
