#pragma once

#include "models/git_identity.h"
#include "services/git/gitlab_models.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

class AppLocalizations;
class MainWindowFlowServices;

// "Valid for: ..." of a token check, by the dialog's own rule.
QString gitValidityLabel(const AppLocalizations& texts, const GitConnectionStatus& status,
                         const QDateTime& now);
QString gitlabTokenValidityLabel(const AppLocalizations& texts, const GitlabCliConnectionStatus& status,
                                 const QDateTime& now);

// Has the backend provide this computer's GitLab token, stores it for git where the user has
// an e-mail, and answers the token git holds now (empty: none). Its failures reach the caller.
QCoro::Task<QString> ensureToken(MainWindowFlowServices& services);
