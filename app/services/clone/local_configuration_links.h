#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The project's own configuration (editor settings, environment files...) lives in the folder
// "local-configuration" of the project folder; each of its entries gets a relative symbolic link
// of the same name beside it, so tools find it where they look while the folder stays one place.
class LocalConfigurationLinks {
public:
    using LineCallback = std::function<void(const QString& line)>;

    static inline const QString kFolderName = QStringLiteral("local-configuration");
    // Entries that are never linked.
    static const QStringList& namesNeverLinked();
    // Links an older layout made; removed (links only) before linking.
    static const QStringList& obsoleteLinkNames();

    // 0 on success (also without the folder or entries), 1 when a link failed.
    static int linkLocalConfigurationEntries(const LineCallback& onLine, const QString& projectFolder);
    // False when something that is not a link stands at the link's place. Throws
    // std::filesystem::filesystem_error when the link cannot be made.
    static bool createProjectConfigurationSymlink(const QString& name, const QString& projectFolder);
    // True when nothing (or only a link, now removed) is at `path`; false for a file or folder.
    static bool removeExistingConfigurationLink(const QString& path);
    static void removeObsoleteProjectConfigurationLinks(const LineCallback& onLine,
                                                        const QString& projectFolder);
};
