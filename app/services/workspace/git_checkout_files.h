#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <optional>

// What a checkout's files tell without starting git, where they tell it for sure: the URL
// that `git remote get-url origin` prints, and whether `git rev-parse --abbrev-ref HEAD`
// prints a branch under its plain name. Whatever only git can settle (a conditional include
// that may name the origin, settings passed in git's environment, a branch name that another
// ref shares) is answered as unknown, and the caller asks git.
class GitCheckoutFiles {
public:
    // `environment` is the one git runs with (HOME, XDG_CONFIG_HOME, GIT_CONFIG_*);
    // `systemConfig` is where git reads its system-wide settings (/etc/gitconfig).
    GitCheckoutFiles(QProcessEnvironment environment, QString systemConfig);

    struct Origin {
        bool known = false;
        // None when there is no origin or it has no URL.
        std::optional<QString> url;
    };
    Origin originUrl(const QString& checkout) const;

    // False when another ref than the branch answers to its short name, or the folder's
    // refs cannot be read.
    bool branchNameIsUnambiguous(const QString& checkout, const QString& branch) const;

private:
    struct GitFolders {
        QString gitDir;
        QString commonDir;
    };
    std::optional<GitFolders> gitFolders(const QString& checkout) const;

    QProcessEnvironment m_environment;
    QString m_systemConfig;
};
