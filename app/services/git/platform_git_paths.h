#pragma once

#include <QString>

// The platform git folder and the files in it. "<home>/.config/wendmark" wins over the older
// "<home>/.config/corvana" when it exists; the choice is made anew on every call, so a folder
// made later takes effect at once.
class PlatformGitPaths {
public:
    explicit PlatformGitPaths(QString home) : m_home(std::move(home)) {}

    QString directory() const;
    // Creates the chosen folder with its parents; false when that fails.
    bool ensureDirectory() const;
    QString configPath() const { return directory() + QStringLiteral("/workspace-git.config"); }
    QString hooksDirectory() const { return directory() + QStringLiteral("/git-hooks"); }
    QString preCommitHookPath() const { return hooksDirectory() + QStringLiteral("/pre-commit"); }
    QString legacyCredentialsPath() const {
        return directory() + QStringLiteral("/workspace-git-credentials");
    }
    QString globalGitConfigPath() const { return m_home + QStringLiteral("/.gitconfig"); }
    const QString& home() const { return m_home; }

private:
    QString m_home;
};
