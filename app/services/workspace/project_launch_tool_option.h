#pragma once

#include <QList>
#include <QString>
#include <optional>

// One tool a project can be opened in.
struct ProjectLaunchToolOption {
    QString label;
    QString executable;
    QString asset;

    bool operator==(const ProjectLaunchToolOption&) const = default;
};

// The eight launch tools, in the order in which they are offered.
const QList<ProjectLaunchToolOption>& projectLaunchToolOptions();
// The option with this executable id, or none.
std::optional<ProjectLaunchToolOption> projectLaunchToolOption(const QString& executable);
