#pragma once

#include "services/git/gitlab_models.h"

#include <QCoroTask>

// Where the platform's GitLab is (GitlabAccess); tests answer with a fixed address.
class GitlabConfigSource {
public:
    virtual ~GitlabConfigSource() = default;
    // The cached configuration; the first call fetches it (a fallback result is cached too).
    virtual QCoro::Task<GitlabPublicConfig> ensureGitlabPublicConfigLoaded() = 0;

protected:
    GitlabConfigSource() = default;
    GitlabConfigSource(const GitlabConfigSource&) = default;
    GitlabConfigSource& operator=(const GitlabConfigSource&) = default;
};
