#pragma once

#include <QString>
#include <QStringList>

// Finds the repository folders of a project folder: its direct subfolders, and inside a
// "packages" area every folder that holds a ".git" folder, at any depth.
class RepositoryDirectoryScanner {
public:
    // The repository folders, sorted by their path relative to the project folder.
    static QStringList findRepositoryDirectories(const QString& projectFolder);

    // `path` relative to `base` ("\" read as "/"), or its last segment when it lies elsewhere.
    static QString relativePath(const QString& base, const QString& path);
    // The last segment of a path ("\" read as "/").
    static QString basename(const QString& path);
    // The folder is named "packages" or any segment of its path is.
    static bool isInsidePackagesDirectory(const QString& path);
};
