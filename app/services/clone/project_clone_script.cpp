#include "services/clone/project_clone_script.h"

#include "services/clone/project_clone_layout.h"
#include "utils/shell_quote.h"

#include <QStringList>
#include <QUrl>

namespace ProjectCloneScript {

QString remoteBase(const QString& webOrigin) {
    const QUrl url(webOrigin.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw CloneConfigurationError("GIT_API_BASE_URL or GitLab web origin must be configured.");
    // The configured origin has been checked to be https (or loopback http for a local
    // platform); its port is kept, so a GitLab on its own port is reachable too.
    QUrl base;
    base.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("http") : QStringLiteral("https"));
    base.setHost(url.host());
    base.setPort(url.port());
    return base.toString(QUrl::FullyEncoded);
}

QString cloneProjectScript(const QString& webOrigin, const QString& groupPath, const QString& projectFolder,
                           const QList<ProjectCloneRepository>& repositories) {
    const QString base = remoteBase(webOrigin);
    QStringList lines;
    for (const auto& repository : repositories) {
        if (!ProjectCloneLayout::isUsableRepositoryName(repository.name))
            continue;
        lines.append(QStringList{repository.gitlabRepositoryPath(groupPath),
                                 ProjectCloneLayout::localRepositoryRelativePath(repository), repository.name}
                         .join(u'\t'));
    }

    QString script;
    script += QStringLiteral(
        "set -e\nset -o pipefail\nexport GIT_TERMINAL_PROMPT=0\nexport GCM_INTERACTIVE=never\n");
    script += QStringLiteral("mkdir -p -- ") + shellQuote(projectFolder) + u'\n';
    script += QStringLiteral("cd -- ") + shellQuote(projectFolder) + u'\n';
    script += QStringLiteral("REPO_LIST=") + shellQuote(lines.join(u'\n')) + u'\n';
    script += QStringLiteral("REMOTE_BASE=") + shellQuote(base) + u'\n';
    script += QStringLiteral("WORKING_BRANCH=") + shellQuote(QString::fromLatin1(kWorkingBranch)) + u'\n';
    script += QStringLiteral(R"SH(if [ -z "$REPO_LIST" ]; then
  echo "Keine Repositories zum Klonen hinterlegt."
  exit 1
fi
CLONE_FAILED=0
# The list comes in on its own descriptor, so no git command in the loop can read it away.
while IFS=$'\t' read -r -u 3 REPO_PATH LOCAL_PATH REPO_NAME; do
  if [ -z "$REPO_PATH" ]; then
    continue
  fi
  if [ -z "$LOCAL_PATH" ]; then
    LOCAL_PATH="$REPO_NAME"
  fi
  REMOTE_URL="$REMOTE_BASE/$REPO_PATH.git"
  if [ -d "$LOCAL_PATH/.git" ]; then
    if [ -n "$(git -C "$LOCAL_PATH" status --porcelain --untracked-files=no)" ]; then
      echo "Übersprungen (lokale Änderungen): $LOCAL_PATH"
      continue
    fi
    echo "Aktualisiere: $LOCAL_PATH"
    if git -C "$LOCAL_PATH" remote set-url origin "$REMOTE_URL" \
      && git -C "$LOCAL_PATH" fetch origin \
      && git -C "$LOCAL_PATH" checkout "$WORKING_BRANCH" -- \
      && git -C "$LOCAL_PATH" pull --ff-only origin "$WORKING_BRANCH"; then
      echo "Abgeschlossen: $LOCAL_PATH"
    else
      echo "Aktualisieren fehlgeschlagen: $LOCAL_PATH"
      CLONE_FAILED=1
    fi
    continue
  fi
  # The parent by parameter expansion: no extra process per repository.
  case "$LOCAL_PATH" in
    */*) mkdir -p -- "${LOCAL_PATH%/*}" ;;
  esac
  echo "Klonen: $REPO_PATH -> $LOCAL_PATH"
  if git clone -b "$WORKING_BRANCH" -- "$REMOTE_URL" "$LOCAL_PATH"; then
    echo "Abgeschlossen: $LOCAL_PATH"
  else
    echo "Klonen fehlgeschlagen: $LOCAL_PATH"
    CLONE_FAILED=1
  fi
done 3<<< "$REPO_LIST"
exit "$CLONE_FAILED"
)SH");
    return script;
}

} // namespace ProjectCloneScript
