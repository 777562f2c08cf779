#pragma once

#include <QString>
#include <optional>

enum class PlatformDeepLinkKind { openProject, openWith, installTools };

// A link from the platform's web pages, parsed. Its values are data for the main window:
// they name a project and a tool, nothing here runs or opens them.
struct OstrovaDeepLink {
    PlatformDeepLinkKind kind = PlatformDeepLinkKind::openProject;
    QString projectId;
    std::optional<QString> organizationSlug;
    std::optional<QString> tool;
    bool remote = false;

    bool operator==(const OstrovaDeepLink&) const = default;
};

// "wendmark:" and "corvana:" links with the action as host ("wendmark://open-project?...")
// or as path ("wendmark:/open-project?..."); anything else gives none.
std::optional<OstrovaDeepLink> parseOstrovaDeepLink(const QString& uri);
