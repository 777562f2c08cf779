#include "services/clone/project_clone_layout.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace ProjectCloneLayout {

namespace {
const QHash<QString, QString>& categoryByTechStack() {
    static const QHash<QString, QString> table{
        {QStringLiteral("dart-package"), QStringLiteral("dart-package")},
        {QStringLiteral("docker-image"), QStringLiteral("docker")},
        {QStringLiteral("npm"), QStringLiteral("npm")},
        {QStringLiteral("go"), QStringLiteral("go")},
        {QStringLiteral("pypi"), QStringLiteral("pypi")},
        {QStringLiteral("terraform-module"), QStringLiteral("terraform-modules")},
        {QStringLiteral("terraform-provider"), QStringLiteral("terraform-provider")},
        {QStringLiteral("qcow2-image"), QStringLiteral("qcow2-image")},
        {QStringLiteral("generic-repo"), QStringLiteral("generic-repo")},
    };
    return table;
}

const QHash<QString, QString>& scopeByReadAccess() {
    static const QHash<QString, QString> table{
        {QStringLiteral("public"), QStringLiteral("open-source")},
        {QStringLiteral("open-source"), QStringLiteral("open-source")},
        {QStringLiteral("system"), QStringLiteral("internal-share")},
        {QStringLiteral("internal-share"), QStringLiteral("internal-share")},
        {QStringLiteral("organization"), QStringLiteral("organization")},
        {QStringLiteral("organisation"), QStringLiteral("organization")},
        {QStringLiteral("project"), QStringLiteral("project")},
    };
    return table;
}

bool holdsLineControl(const QString& value) {
    for (const QChar c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    return false;
}

bool isAsciiLetter(QChar c, char lower) { return c == QLatin1Char(lower) || c == QLatin1Char(lower - 32); }

bool startsWithDotGitOrShortName(QStringView name, qsizetype& rest) {
    if (name.size() >= 4 && name[0] == u'.' && isAsciiLetter(name[1], 'g') && isAsciiLetter(name[2], 'i') &&
        isAsciiLetter(name[3], 't')) {
        rest = 4;
        return true;
    }
    if (name.size() >= 5 && isAsciiLetter(name[0], 'g') && isAsciiLetter(name[1], 'i') &&
        isAsciiLetter(name[2], 't') && name[3] == u'~' && name[4] == u'1') {
        rest = 5;
        return true;
    }
    return false;
}

// What NTFS opens as ".git": ".git" or its short name "git~1", with trailing dots and blanks
// dropped and anything after a ":" taken as a stream of it.
bool isNtfsDotGit(QStringView name) {
    qsizetype at = 0;
    if (!startsWithDotGitOrShortName(name, at))
        return false;
    for (; at < name.size(); ++at) {
        if (name[at] == u':')
            return true;
        if (name[at] != u'.' && name[at] != u' ')
            return false;
    }
    return true;
}

// What HFS+ opens as ".git": the code points it ignores removed, ASCII case folded.
bool isHfsDotGit(QStringView name) {
    static constexpr char16_t kIgnored[] = {0x200c, 0x200d, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c, 0x202d,
                                            0x202e, 0x206a, 0x206b, 0x206c, 0x206d, 0x206e, 0x206f, 0xfeff};
    QString kept;
    for (const QChar c : name)
        if (std::find(std::begin(kIgnored), std::end(kIgnored), c.unicode()) == std::end(kIgnored))
            kept.append(c);
    return kept.size() == 4 && kept[0] == u'.' && isAsciiLetter(kept[1], 'g') &&
           isAsciiLetter(kept[2], 'i') && isAsciiLetter(kept[3], 't');
}

// A folder of that name would become the git directory of the folder above it: its settings
// (core.fsmonitor, hooks) would run whenever git runs there. The rules are git's own for the
// paths it refuses to check out (".git" in any case, and the NTFS and HFS+ aliases of it).
bool namesGitDirectory(QStringView segment) { return isNtfsDotGit(segment) || isHfsDotGit(segment); }

// The shell script reads its list split at tabs and line breaks; git reads a leading "-" as an
// option; "." and ".." would climb out of the project folder.
std::optional<QString> pathProblem(const QString& label, const QString& value) {
    if (holdsLineControl(value))
        return label + QStringLiteral(" enthält ein Steuerzeichen");
    if (value.startsWith(u'-'))
        return label + QStringLiteral(" beginnt mit \"-\"");
    QString slashed = value;
    slashed.replace(u'\\', u'/');
    for (const QString& segment : slashed.split(u'/')) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return label + QStringLiteral(" enthält \".\" oder \"..\"");
        if (segment.startsWith(u'-'))
            return label + QStringLiteral(" enthält einen Teil mit \"-\" am Anfang");
        if (namesGitDirectory(segment))
            return label + QStringLiteral(" enthält \".git\" oder einen Namen, den git als \".git\" liest");
    }
    return std::nullopt;
}
} // namespace

QString safePathSegment(const QString& text) {
    QString segment = text.trimmed();
    segment.replace(u'\\', u'-');
    segment.replace(u'/', u'-');
    return segment;
}

QStringList gitlabPathSegments(const std::optional<QString>& path) {
    if (!path || path->trimmed().isEmpty())
        return {};
    QString slashed = *path;
    slashed.replace(u'\\', u'/');
    QStringList segments;
    for (const QString& part : slashed.split(u'/')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            segments.append(trimmed);
    }
    return segments;
}

bool isPackageCloneRepository(const ProjectCloneRepository& repository) {
    if (repository.componentType == QStringLiteral("package"))
        return true;
    return gitlabPathSegments(repository.gitlabPath).contains(QStringLiteral("packages"));
}

QString localPackageScope(const ProjectCloneRepository& repository) {
    const QString access = repository.readAccessScope.value_or(QString()).trimmed().toLower();
    if (const auto found = scopeByReadAccess().constFind(access); found != scopeByReadAccess().constEnd())
        return *found;
    const QStringList segments = gitlabPathSegments(repository.gitlabPath);
    if (!segments.isEmpty()) {
        const QString first = segments.first().toLower();
        if (first.startsWith(QLatin1String("open-source")))
            return QStringLiteral("open-source");
        if (first.startsWith(QLatin1String("internal-share")))
            return QStringLiteral("internal-share");
    }
    return QStringLiteral("project");
}

QString localPackageCategory(const ProjectCloneRepository& repository) {
    const QString stack = repository.techStack.value_or(QString()).trimmed();
    if (!stack.isEmpty())
        return categoryByTechStack().value(stack, safePathSegment(stack));
    const QStringList segments = gitlabPathSegments(repository.gitlabPath);
    const qsizetype packages = segments.indexOf(QStringLiteral("packages"));
    if (packages < 0 || packages + 1 >= segments.size())
        return QStringLiteral("misc");
    return safePathSegment(segments.at(packages + 1));
}

QString localRepositoryRelativePath(const ProjectCloneRepository& repository) {
    const QString segment = safePathSegment(repository.name);
    if (segment.isEmpty())
        return repository.name;
    if (!isPackageCloneRepository(repository))
        return segment;
    return QStringList{QStringLiteral("packages"), localPackageScope(repository),
                       localPackageCategory(repository), segment}
        .join(u'/');
}

bool isUsableRepositoryName(const QString& name) {
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String(".") && trimmed != QLatin1String("..");
}

QString defaultGitlabGroupPath(const QString& organizationSlug, const QString& projectSlug) {
    return QStringLiteral("orgs-local/") + organizationSlug + u'/' + projectSlug;
}

QString resolveGitlabGroupPathForClone(const QString& planGroupPath, const QString& organizationSlug,
                                       const QString& projectSlug) {
    const QString plan = planGroupPath.trimmed();
    if (!plan.isEmpty())
        return plan;
    const QString organization = organizationSlug.trimmed();
    const QString project = projectSlug.trimmed();
    if (organization.isEmpty() || project.isEmpty())
        return {};
    return defaultGitlabGroupPath(organization, project);
}

std::optional<QString> refusalReason(const ProjectCloneRepository& repository, const QString& groupPath) {
    if (auto problem = pathProblem(QStringLiteral("Name"), repository.name))
        return problem;
    if (auto problem = pathProblem(QStringLiteral("GitLab-Pfad"), repository.gitlabRepositoryPath(groupPath)))
        return problem;
    if (auto problem = pathProblem(QStringLiteral("Lokaler Pfad"), localRepositoryRelativePath(repository)))
        return problem;
    if (repository.cloneUrl) {
        if (holdsLineControl(*repository.cloneUrl))
            return QStringLiteral("Clone-URL enthält ein Steuerzeichen");
        const QUrl url(repository.cloneUrl->trimmed());
        // A user name alone is how tokens often travel in URLs, so any user info counts.
        if (!url.userInfo().isEmpty())
            return QStringLiteral("Clone-URL enthält Zugangsdaten");
    }
    return std::nullopt;
}

} // namespace ProjectCloneLayout
