#include "services/clone/local_configuration_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
fs::path toPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString baseName(const QString& entry) {
    QString slashed = entry;
    slashed.replace(u'\\', u'/');
    return slashed.section(u'/', -1);
}

QString errorText(const fs::filesystem_error& error) {
    return QString::fromStdString(error.code().message());
}
} // namespace

const QStringList& LocalConfigurationLinks::obsoleteLinkNames() {
    static const QStringList names{QStringLiteral("scripts"),      QStringLiteral("AGENTS.md"),
                                   QStringLiteral("CLAUDE.md"),    QStringLiteral(".cursor"),
                                   QStringLiteral(".claude"),      QStringLiteral(".codex"),
                                   QStringLiteral(".antigravity"), QStringLiteral(".opencode")};
    return names;
}

// Every name the project's own links may once have taken stays unlinked, and so does .git.
const QStringList& LocalConfigurationLinks::namesNeverLinked() {
    static const QStringList names = QStringList{QStringLiteral(".git")} + obsoleteLinkNames();
    return names;
}

int LocalConfigurationLinks::linkLocalConfigurationEntries(const LineCallback& onLine,
                                                           const QString& projectFolder) {
    const QString folder = projectFolder + u'/' + kFolderName;
    if (!QFileInfo(folder).isDir()) {
        onLine(QStringLiteral("local-configuration nicht gefunden – Links werden übersprungen."));
        return 0;
    }
    removeObsoleteProjectConfigurationLinks(onLine, projectFolder);

    QStringList names;
    const auto entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString name = baseName(entry);
        if (!name.isEmpty() && !namesNeverLinked().contains(name))
            names.append(name);
    }
    // Plain code-point order of the lower-cased names, whatever the locale.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    if (names.isEmpty()) {
        onLine(QStringLiteral("Keine Einträge in local-configuration gefunden."));
        return 0;
    }

    bool failed = false;
    for (const QString& name : names) {
        try {
            if (!createProjectConfigurationSymlink(name, projectFolder)) {
                onLine(QStringLiteral("Abbruch: ") + projectFolder + u'/' + name +
                       QStringLiteral(" existiert bereits und ist kein Link."));
                failed = true;
                break;
            }
            onLine(QStringLiteral("OK ") + name + QStringLiteral(" -> ") + kFolderName + u'/' + name);
        } catch (const fs::filesystem_error& error) {
            onLine(QStringLiteral("Link fehlgeschlagen für ") + name + QStringLiteral(": ") +
                   errorText(error));
            failed = true;
        } catch (const std::exception& error) {
            onLine(QStringLiteral("Link fehlgeschlagen für ") + name + QStringLiteral(": ") +
                   QString::fromUtf8(error.what()));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

bool LocalConfigurationLinks::createProjectConfigurationSymlink(const QString& name,
                                                                const QString& projectFolder) {
    const QString link = projectFolder + u'/' + name;
    if (!removeExistingConfigurationLink(link))
        return false;
    fs::create_symlink(toPath(kFolderName + u'/' + name), toPath(link));
    return true;
}

bool LocalConfigurationLinks::removeExistingConfigurationLink(const QString& path) {
    const fs::file_status status = fs::symlink_status(toPath(path));
    if (status.type() == fs::file_type::not_found)
        return true;
    if (status.type() != fs::file_type::symlink)
        return false;
    fs::remove(toPath(path));
    return true;
}

void LocalConfigurationLinks::removeObsoleteProjectConfigurationLinks(const LineCallback& onLine,
                                                                      const QString& projectFolder) {
    for (const QString& name : obsoleteLinkNames()) {
        const fs::path path = toPath(projectFolder + u'/' + name);
        std::error_code ignored;
        if (!fs::is_symlink(fs::symlink_status(path, ignored)))
            continue;
        try {
            fs::remove(path);
            onLine(QStringLiteral("Entfernt: veralteter Link ") + name);
        } catch (const fs::filesystem_error& error) {
            onLine(QStringLiteral("Veralteter Link ") + name +
                   QStringLiteral(" konnte nicht entfernt werden: ") + errorText(error));
        }
    }
}
