#pragma once

#include "models/project_clone_repositories_payload.h"

#include <QString>
#include <QStringList>
#include <optional>

// Where the repositories of a clone plan land below the project folder: apps by name, packages
// grouped by scope and category below "packages/". Also the checks that keep plan entries,
// which are outside data, from reaching anything but a folder inside the project.
namespace ProjectCloneLayout {

// Trimmed, with "\" and "/" replaced by "-", so the result names one folder.
QString safePathSegment(const QString& text);
// The non-empty, trimmed parts of a GitLab path ("\" counts as "/").
QStringList gitlabPathSegments(const std::optional<QString>& path);

bool isPackageCloneRepository(const ProjectCloneRepository& repository);
QString localPackageScope(const ProjectCloneRepository& repository);
QString localPackageCategory(const ProjectCloneRepository& repository);
// Relative to the project folder.
QString localRepositoryRelativePath(const ProjectCloneRepository& repository);

// A name the clone works on at all: non-empty after trimming, neither "." nor "..".
bool isUsableRepositoryName(const QString& name);

QString defaultGitlabGroupPath(const QString& organizationSlug, const QString& projectSlug);
QString resolveGitlabGroupPathForClone(const QString& planGroupPath, const QString& organizationSlug,
                                       const QString& projectSlug);

// Why a plan entry is refused, or none. The name, the GitLab path, the local path and the clone
// URL are refused with a tab, CR, LF or NUL, a "." or ".." segment, a leading "-" (of the
// value or one of its segments) or a segment git refuses as a path component because it is or
// may be opened as ".git" (any letter case; NTFS's "git~1" and trailing dots, blanks or ":";
// HFS+'s ignored code points); a clone URL that carries credentials is refused too.
std::optional<QString> refusalReason(const ProjectCloneRepository& repository, const QString& groupPath);

} // namespace ProjectCloneLayout
