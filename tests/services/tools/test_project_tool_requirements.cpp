/*
 * Checks how a project's components turn into an ordered list of tool ids, and how that list picks
 * entries out of a workspace snapshot. One table-driven test covers the id lists. The others run
 * snapshots through the lookups for present, missing and remote-development tools, and pass a list
 * through the platform filter. Small builders create the inputs, and results are compared as whole
 * lists, so a change in order fails just as a lost entry does.
 */
#include "services/tools/project_tool_requirements.h"
#include "services/tools/tool_platform_availability.h"

#include <QtTest>

namespace {
using Components = QList<ProjectComponentDescriptor>;

WorkspaceProject projectWith(Components components) {
    WorkspaceProject project;
    project.id = "p";
    project.components = std::move(components);
    return project;
}

// The update flag is independent of `installed`: a status can be not installed and still carry
// `cv_update`, stored as the string "true". Without an update the key is absent rather than
// "false".
DeveloperToolStatus tool(const QString& id, const QString& name, bool installed, bool update = false) {
    DeveloperToolStatus status;
    status.executable = id;
    status.name = name;
    status.installed = installed;
    if (update)
        status.metadata.insert("cv_update", "true");
    return status;
}

// Keeps the input order, so comparing the result also checks how the statuses were sorted.
QStringList names(const QList<DeveloperToolStatus>& statuses) {
    QStringList result;
    for (const auto& status : statuses)
        result.append(status.name);
    return result;
}
} // namespace

// The data table holds the components column through Qt's metatype system. The macro has to stand
// at global scope, hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(Components)

class ProjectToolRequirementsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with `executablesForProject` through the `_data` suffix and runs that
    // test once per row.
    void executablesForProject_data() {
        QTest::addColumn<Components>("components");
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<QStringList>("expected");
        // These four lead every expected list, even when the components add nothing.
        const QStringList base{"git", "cv", "brew", "asdf"};
        const QStringList flutter{"asdf-plugin-flutter", "asdf-plugin-nodejs", "asdf-plugin-java"};
        // clang-format off
        QTest::newRow("no components")
            << Components{} << true << base + flutter + QStringList{"chrome", "corvana-extension"};
        // A project with no components still gets the Flutter set; turning recommendations off
        // drops only the last two ids of the row above.
        QTest::newRow("no components, required only") << Components{} << false << base + flutter;
        // The padded " app " must still match. With recommendations on, this Flutter app gains
        // three platform tools after the two that an empty project gets.
        QTest::newRow("app with spaces")
            << Components{{"mobile", " app ", QString("flutter")}} << true
            << base + flutter + QStringList{"chrome", "corvana-extension", "xcode-clt", "pod", "android-sdk"};
        QTest::newRow("backend without stack") << Components{{"api", "backend", std::nullopt}} << false
                                               << base + QStringList{"asdf-plugin-nodejs"};
        // An unrecognised stack differs from none at all: "rails" adds docker to the Node.js
        // plugin, while the row above gets the plugin alone.
        QTest::newRow("backend, unknown stack") << Components{{"api", "backend", QString("rails")}} << false
                                                << base + QStringList{"asdf-plugin-nodejs", "docker"};
        // "Flutter" with a capital does not bring in the Flutter set here; only the Node.js plugin
        // is added.
        QTest::newRow("capital stack, package") << Components{{"lib", "package", QString("Flutter")}} << false
                                                << base + QStringList{"asdf-plugin-nodejs"};
        // The padded " go " has to be recognised, otherwise the backend would gain tools as the
        // "rails" row does.
        QTest::newRow("go adds nothing") << Components{{"svc", "backend", QString(" go ")}} << false << base;
        // A missing stack and an unknown one both lead to Hugo, and two such components yield a
        // single entry.
        QTest::newRow("homepage default and unknown")
            << Components{{"www", "homepage", std::nullopt}, {"docs", "homepage", QString("jekyll")}} << false
            << base + QStringList{"asdf-plugin-hugo"};
        // Ids appear once, however many components need them, and recommended ones follow all
        // required ones: xcode from the first component leads, android-sdk closes the list.
        QTest::newRow("mixed, no repeats") << Components{{"ios", "app", QString("native-ios")},
                                                         {"api", "backend", QString("fastapi")},
                                                         {"web", "app", QString("nextjs")},
                                                         {"img", "service", QString("docker-image")},
                                                         {"cms", "backend", QString("laravel")},
                                                         {"pkg", "package", std::nullopt},
                                                         {"droid", "app", QString("native-android")}}
                                           << true
                                           << base + QStringList{"xcode",
                                                                 "asdf-plugin-python",
                                                                 "asdf-plugin-nodejs",
                                                                 "docker",
                                                                 "asdf-plugin-php",
                                                                 "asdf-plugin-flutter",
                                                                 "asdf-plugin-java",
                                                                 "chrome",
                                                                 "corvana-extension",
                                                                 "xcode-clt",
                                                                 "pod",
                                                                 "android-sdk"};
        // clang-format on
    }
    void executablesForProject() {
        QFETCH(Components, components);
        QFETCH(bool, recommended);
        QFETCH(QStringList, expected);
        QCOMPARE(ProjectToolRequirements::executablesForProject(projectWith(components), recommended),
                 expected);
    }

    void toolsAndMissingTools() {
        // The CLI entry is not installed but has an update pending, and Chrome is present although
        // this project does not require it.
        const DeveloperWorkspaceSnapshot snapshot{
            "/w",
            {tool("asdf", "asdf", true), tool("git", "Git", false), tool("brew", "Homebrew", false),
             tool("cv", "Wendmark CLI", false, true), tool("asdf-plugin-nodejs", "Node.js Plugin", false),
             tool("chrome", "Google Chrome", false)},
            {}};
        const auto project = projectWith({{"api", "backend", std::nullopt}});
        // Chrome is left out because it is only a recommendation. The names stand in
        // case-sensitive order, which puts "asdf" after the capitalised ones. The extra
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(names(ProjectToolRequirements::toolsForProject(snapshot, project)),
                 (QStringList{"Git", "Homebrew", "Node.js Plugin", "Wendmark CLI", "asdf"}));
        // The CLI does not count as missing despite `installed` being false, because its pending
        // update marks it as present.
        QCOMPARE(names(ProjectToolRequirements::missingToolsForProject(snapshot, project)),
                 (QStringList{"Git", "Homebrew", "Node.js Plugin"}));

        DeveloperWorkspaceSnapshot withoutCv = snapshot;
        // Index 3 is the CLI entry, so this must follow any reordering of the snapshot list above.
        // A required tool absent from the snapshot is skipped, not filled in.
        withoutCv.tools.removeAt(3);
        QVERIFY(
            !names(ProjectToolRequirements::toolsForProject(withoutCv, project)).contains("Wendmark CLI"));
    }

    void remoteDevelopmentTools() {
        // Only the first three ids are pinned; what the stack adds after them is left open.
        const auto project = projectWith({{"api", "backend", QString("nestjs")}});
        QCOMPARE(ProjectToolRequirements::remoteDevelopmentExecutablesForProject(project).mid(0, 3),
                 (QStringList{"code-server", "corvana-extension", "git"}));

        // With an empty snapshot, code-server and the extension are still reported through
        // built-in entries, whereas git, also required, is not.
        const auto missing = ProjectToolRequirements::missingRemoteDevelopmentToolsForProject({}, project);
        QCOMPARE(names(missing), (QStringList{"Code-Server", "Wendmark Extension"}));
        // A failed comparison above leaves the test, so these indexes are reached only when both
        // entries exist. The texts are matched exactly, umlauts included.
        QCOMPARE(missing[0].versionLabel, QString("Nicht geprüft"));
        QCOMPARE(missing[0].installLabel, QString("Code-Server installieren"));
        QCOMPARE(missing[1].executable, QString("corvana-extension"));
        QCOMPARE(
            missing[1].installHint,
            QString(
                "VS-Code-Extension für Projekt-Workflows in VS Code, Cursor, Antigravity und Code-Server"));
        QCOMPARE(missing[1].category, DeveloperToolCategory::ide);

        // Code-server is installed and the extension has an update pending, so git alone remains
        // missing. Other required tools without a snapshot entry are not reported.
        const DeveloperWorkspaceSnapshot snapshot{
            "/w",
            {tool("code-server", "Code-Server", true),
             tool("corvana-extension", "Wendmark Extension", false, true), tool("git", "Git", false)},
            {}};
        QCOMPARE(names(ProjectToolRequirements::missingRemoteDevelopmentToolsForProject(snapshot, project)),
                 QStringList{"Git"});
    }

    // The ids are the plain numbers 0 to 26, which must come back complete and in the same order.
    void nothingIsHiddenHere() {
        QList<DeveloperToolStatus> statuses;
        for (int i = 0; i < 27; ++i)
            statuses.append(tool(QString::number(i), QString::number(i), false));
        QCOMPARE(omitToolsHiddenOnPlatform(statuses), statuses);
    }
};

// Runs with a core application only, so no display is needed. The moc include has to follow the
// class because `Q_OBJECT` is used in a source file.
QTEST_GUILESS_MAIN(ProjectToolRequirementsTest)
#include "test_project_tool_requirements.moc"
