/*
 * Labels a scanned repository and lets a fresh scan result take over the git details that an older
 * value of it already read.
 */
#include "models/workspace_repository.h"

QString WorkspaceRepository::displayLabel() const {
    const QString label = relativePath.trimmed();
    return label.isEmpty() ? name : label;
}

bool WorkspaceRepository::holdsInspectedGitMetadata() const {
    if (browserUrl && !browserUrl->trimmed().isEmpty())
        return true;
    if (hasLocalChanges)
        return true;
    const QString trimmed = branch.trimmed();
    return !trimmed.isEmpty() && trimmed != kUnknownBranch && trimmed != kNotAGitRepo;
}

WorkspaceRepository
WorkspaceRepository::preservingGitMetadataFrom(const std::optional<WorkspaceRepository>& older) const {
    // A value with any git detail of its own wins whole, and an older one that was never inspected
    // has nothing to give.
    if (!older || holdsInspectedGitMetadata() || !older->holdsInspectedGitMetadata())
        return *this;
    WorkspaceRepository merged = *this;
    if (merged.relativePath.isEmpty())
        merged.relativePath = older->relativePath;
    merged.browserUrl = older->browserUrl;
    merged.branch = older->branch;
    merged.hasLocalChanges = older->hasLocalChanges;
    return merged;
}
