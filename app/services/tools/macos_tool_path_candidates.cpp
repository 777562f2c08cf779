#include "services/tools/macos_tool_path_candidates.h"

#include <QDir>
#include <QFileInfo>

QStringList macosJetBrainsIdeaCandidates(const QString& home, const PathJoiner& joinAll,
                                         const SystemPaths& paths) {
    static const QStringList kBundles{
        QStringLiteral("IntelliJ IDEA.app"),
        QStringLiteral("IntelliJ IDEA Ultimate.app"),
        QStringLiteral("IntelliJ IDEA CE.app"),
        QStringLiteral("IntelliJ IDEA Community Edition.app"),
    };
    QStringList candidates;
    const auto add = [&candidates](const QString& path) {
        if (!candidates.contains(path))
            candidates.append(path);
    };
    const QStringList folders{paths.system(QStringLiteral("/Applications")),
                              joinAll({home, QStringLiteral("Applications")})};
    for (const auto& folder : folders) {
        for (const auto& bundle : kBundles)
            add(joinAll({folder, bundle, QStringLiteral("Contents"), QStringLiteral("MacOS"),
                         QStringLiteral("idea")}));
        const QDir dir(folder);
        if (!dir.exists())
            continue;
        for (const auto& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
            const QString lower = entry.fileName().toLower();
            if (lower.startsWith(QLatin1String("intellij idea")) && lower.endsWith(QLatin1String(".app")))
                add(joinAll({folder, entry.fileName(), QStringLiteral("Contents"), QStringLiteral("MacOS"),
                             QStringLiteral("idea")}));
        }
    }
    add(joinAll({home, QStringLiteral("Library"), QStringLiteral("Application Support"),
                 QStringLiteral("JetBrains"), QStringLiteral("Zevurar"), QStringLiteral("scripts"),
                 QStringLiteral("idea")}));
    return candidates;
}
