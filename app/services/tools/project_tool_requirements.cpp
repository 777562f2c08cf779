#include "services/tools/project_tool_requirements.h"

#include "services/tools/tool_catalogue.h"

#include <algorithm>

namespace {
void addAll(QStringList& set, const QStringList& ids) {
    for (const auto& id : ids)
        if (!set.contains(id))
            set.append(id);
}

void sortByName(QList<DeveloperToolStatus>& statuses) {
    // Plain code-unit order: upper-case letters come before lower-case ones.
    std::stable_sort(statuses.begin(), statuses.end(),
                     [](const DeveloperToolStatus& a, const DeveloperToolStatus& b) {
                         return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
                     });
}

std::optional<DeveloperToolStatus> firstWith(const DeveloperWorkspaceSnapshot& snapshot, const QString& id) {
    return snapshot.toolByExecutable(id);
}

bool isMissing(const DeveloperToolStatus& status) {
    return !status.installed && !status.hasUpdateAvailable();
}

// A tool the snapshot has no status of yet: its catalogue row, not checked.
DeveloperToolStatus placeholder(const QString& executable) {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(executable);
    status.versionLabel = QStringLiteral("Nicht geprüft");
    return status;
}
} // namespace

QString ProjectToolRequirements::defaultTechStackForType(const QString& type) {
    if (type == QLatin1String("homepage"))
        return QStringLiteral("hugo");
    if (type == QLatin1String("backend"))
        return QStringLiteral("nestjs");
    if (type == QLatin1String("package"))
        return QStringLiteral("dart-package");
    return QStringLiteral("flutter");
}

QStringList ProjectToolRequirements::stackExecutables(const QString& stack, const QString& type) {
    const auto is = [&stack](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (stack == QLatin1String(name))
                return true;
        return false;
    };
    if (is({"flutter"}))
        return {QStringLiteral("asdf-plugin-flutter"), QStringLiteral("asdf-plugin-nodejs"),
                QStringLiteral("asdf-plugin-java")};
    if (is({"react-native-expo", "nextjs", "astro", "nestjs", "npm"}))
        return {QStringLiteral("asdf-plugin-nodejs")};
    if (is({"native-ios", "native-macos"}))
        return {QStringLiteral("xcode")};
    if (is({"native-android"}))
        return {QStringLiteral("asdf-plugin-java")};
    if (is({"native-windows", "go"}))
        return {};
    if (is({"hugo"}))
        return {QStringLiteral("asdf-plugin-hugo")};
    if (is({"fastapi", "pypi"}))
        return {QStringLiteral("asdf-plugin-python")};
    if (is({"laravel"}))
        return {QStringLiteral("asdf-plugin-php")};
    if (is({"dart-package"}))
        return {QStringLiteral("asdf-plugin-flutter")};
    if (is({"docker-image"}))
        return {QStringLiteral("docker")};
    if (type == QLatin1String("backend"))
        return {QStringLiteral("asdf-plugin-nodejs"), QStringLiteral("docker")};
    if (type == QLatin1String("homepage"))
        return {QStringLiteral("asdf-plugin-hugo")};
    return {QStringLiteral("asdf-plugin-nodejs")};
}

QStringList ProjectToolRequirements::executablesForProject(const WorkspaceProject& project,
                                                           bool includeRecommended) {
    QStringList ids{QStringLiteral("git"), QStringLiteral("cv"), QStringLiteral("brew"),
                    QStringLiteral("asdf")};
    if (project.components.isEmpty()) {
        addAll(ids, stackExecutables(QStringLiteral("flutter"), QStringLiteral("app")));
        if (includeRecommended)
            addAll(ids, {QStringLiteral("chrome"), QStringLiteral("corvana-extension")});
        return ids;
    }
    bool hasApp = false;
    for (const auto& component : project.components) {
        const QString type = component.type.trimmed();
        if (type == QLatin1String("app"))
            hasApp = true;
        QString stack = component.techStack.value_or(QString()).trimmed();
        if (stack.isEmpty())
            stack = defaultTechStackForType(type);
        addAll(ids, stackExecutables(stack, type));
    }
    if (includeRecommended) {
        addAll(ids, {QStringLiteral("chrome"), QStringLiteral("corvana-extension")});
        if (hasApp)
            addAll(ids, {QStringLiteral("xcode-clt"), QStringLiteral("pod"), QStringLiteral("android-sdk")});
    }
    return ids;
}

QList<DeveloperToolStatus>
ProjectToolRequirements::toolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                         const WorkspaceProject& project) {
    QList<DeveloperToolStatus> tools;
    for (const auto& id : executablesForProject(project, false))
        if (const auto status = firstWith(snapshot, id))
            tools.append(*status);
    sortByName(tools);
    return tools;
}

QList<DeveloperToolStatus>
ProjectToolRequirements::missingToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                const WorkspaceProject& project) {
    QList<DeveloperToolStatus> missing;
    for (const auto& status : toolsForProject(snapshot, project))
        if (isMissing(status))
            missing.append(status);
    return missing;
}

QStringList ProjectToolRequirements::remoteDevelopmentExecutablesForProject(const WorkspaceProject& project) {
    QStringList ids{QStringLiteral("code-server"), QStringLiteral("corvana-extension")};
    addAll(ids, executablesForProject(project, false));
    return ids;
}

QList<DeveloperToolStatus>
ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(const DeveloperWorkspaceSnapshot& snapshot,
                                                                 const WorkspaceProject& project) {
    QList<DeveloperToolStatus> missing;
    for (const auto& id : remoteDevelopmentExecutablesForProject(project)) {
        const auto status = firstWith(snapshot, id);
        if (status) {
            if (isMissing(*status))
                missing.append(*status);
        } else if (id == QLatin1String("code-server")) {
            missing.append(codeServerPlaceholder());
        } else if (id == QLatin1String("corvana-extension")) {
            missing.append(editorExtensionPlaceholder());
        }
    }
    sortByName(missing);
    return missing;
}

DeveloperToolStatus ProjectToolRequirements::codeServerPlaceholder() {
    return placeholder(QStringLiteral("code-server"));
}

DeveloperToolStatus ProjectToolRequirements::editorExtensionPlaceholder() {
    DeveloperToolStatus status = placeholder(QStringLiteral("corvana-extension"));
    // The remote-development list words the extension's purpose its own way, shorter than the
    // catalogue row.
    status.installHint = QStringLiteral(
        "VS-Code-Extension für Projekt-Workflows in VS Code, Cursor, Antigravity und Code-Server");
    return status;
}
