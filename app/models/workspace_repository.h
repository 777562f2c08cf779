#pragma once

#include <QString>
#include <optional>

// One folder inside a project folder, as the repository scan found it.
struct WorkspaceRepository {
    static inline const QString kUnknownBranch = QStringLiteral("unknown branch");
    static inline const QString kNotAGitRepo = QStringLiteral("not a git repo");

    QString name;
    // Full path; the key of the git metadata cache and of every merge.
    QString path;
    QString relativePath;
    std::optional<QString> browserUrl;
    bool exists = false;
    bool isGitRepository = false;
    QString branch;
    bool hasLocalChanges = false;

    QString displayLabel() const;
    // Whether git was already asked about this checkout (web page, changes or a real branch).
    bool holdsInspectedGitMetadata() const;
    // Snapshots are built without running git; this carries over what an older value already
    // read, unless this one knows better.
    WorkspaceRepository preservingGitMetadataFrom(const std::optional<WorkspaceRepository>& older) const;

    friend bool operator==(const WorkspaceRepository&, const WorkspaceRepository&) = default;
};
