#pragma once

#include "generated/localizations/app_localizations.h"
#include "models/developer_tool_status.h"

#include <chrono>

// Turns the German labels and metadata of a tool status into texts of the catalogue's
// language. A label, id, plugin or role that no rule knows is returned as it came, so a new
// German label shows up in German rather than disappearing.
namespace LocalClientMessages {

QString localizedToolInstallLabel(const AppLocalizations& l10n, const DeveloperToolStatus& status);
// True when the main action starts the tool rather than installing, updating or configuring it.
bool toolIsStartAction(const AppLocalizations& l10n, const DeveloperToolStatus& status);
QString localizedToolVersionLabel(const AppLocalizations& l10n, const DeveloperToolStatus& status);
QString localizedToolInfoText(const AppLocalizations& l10n, const DeveloperToolStatus& status);
QString localizedToolInstallHint(const AppLocalizations& l10n, const DeveloperToolStatus& status);

QString openInTerminalLabel(const AppLocalizations& l10n);
QString openInFileManagerLabel(const AppLocalizations& l10n);
QString openInTerminalFailureMessage(const AppLocalizations& l10n);
QString openInFileManagerFailureMessage(const AppLocalizations& l10n);
QString workspaceRootOpenFailureMessage(const AppLocalizations& l10n);

// The remaining validity of a token; negative once it has expired.
QString tokenValidityLabel(const AppLocalizations& l10n, std::chrono::microseconds remaining);
// The backend's role names "admin" and "developer" in the user's language; others as sent.
QString roleLabel(const AppLocalizations& l10n, const QString& role);
// "<role> · <n projects>", the second line of an organization.
QString organizationProjectLine(const AppLocalizations& l10n, const QString& role, qint64 projectCount);

} // namespace LocalClientMessages
