// Where cloned repositories land, which plan entries are refused, and the configuration links.
#include "services/clone/local_configuration_links.h"
#include "services/clone/project_clone_layout.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
ProjectCloneRepository repository(const QString& name, std::optional<QString> componentType = std::nullopt,
                                  std::optional<QString> techStack = std::nullopt,
                                  std::optional<QString> readAccessScope = std::nullopt,
                                  std::optional<QString> gitlabPath = std::nullopt) {
    ProjectCloneRepository entry;
    entry.name = name;
    entry.componentType = std::move(componentType);
    entry.techStack = std::move(techStack);
    entry.readAccessScope = std::move(readAccessScope);
    entry.gitlabPath = std::move(gitlabPath);
    return entry;
}

std::optional<QString> optionalText(const QString& text) {
    return text == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(text);
}
} // namespace

class CloneLayoutTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_project;
    int m_projectCount = 0;
    int m_projects = 0;
    QStringList m_lines;

    LocalConfigurationLinks::LineCallback collect() {
        return [this](const QString& line) { m_lines.append(line); };
    }

private Q_SLOTS:
    void init() {
        // A fresh folder for every test: two tests can start within the same millisecond.
        m_project = m_dir.filePath(QString::number(++m_projectCount) + QStringLiteral("-project"));
        QVERIFY(QDir().mkpath(m_project + QStringLiteral("/local-configuration")));
        m_lines.clear();
    }

    void localPaths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("componentType");
        QTest::addColumn<QString>("techStack");
        QTest::addColumn<QString>("readAccessScope");
        QTest::addColumn<QString>("gitlabPath");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("app") << "web-app"
                             << "<none>"
                             << "flutter"
                             << "project"
                             << "acme/shop/web-app"
                             << "web-app";
        QTest::newRow("package by type") << "ui-kit"
                                         << "package"
                                         << "npm"
                                         << "public"
                                         << "<none>"
                                         << "packages/open-source/npm/ui-kit";
        QTest::newRow("package by path") << "net"
                                         << "<none>"
                                         << "<none>"
                                         << "<none>"
                                         << "acme/packages/terraform/net"
                                         << "packages/project/terraform/net";
        QTest::newRow("packages last segment") << "tools"
                                               << "<none>"
                                               << "<none>"
                                               << "<none>"
                                               << "open-source-tools/packages"
                                               << "packages/open-source/misc/tools";
        QTest::newRow("category table") << "mod"
                                        << "package"
                                        << "terraform-module"
                                        << " System "
                                        << "<none>"
                                        << "packages/internal-share/terraform-modules/mod";
        QTest::newRow("unknown stack kept") << "lib"
                                            << "package"
                                            << "NPM"
                                            << "organisation"
                                            << "<none>"
                                            << "packages/organization/NPM/lib";
        QTest::newRow("scope from path") << "img"
                                         << "package"
                                         << "docker-image"
                                         << "<none>"
                                         << "internal-share-x/packages/img"
                                         << "packages/internal-share/docker/img";
        QTest::newRow("name with slash") << "a/b" << "<none>" << "<none>" << "<none>" << "<none>" << "a-b";
        QTest::newRow("name with backslash") << " a\\b "
                                             << "<none>"
                                             << "<none>"
                                             << "<none>"
                                             << "<none>"
                                             << "a-b";
        // clang-format on
    }
    void localPaths() {
        QFETCH(QString, name);
        QFETCH(QString, componentType);
        QFETCH(QString, techStack);
        QFETCH(QString, readAccessScope);
        QFETCH(QString, gitlabPath);
        QFETCH(QString, expected);
        const auto entry = repository(name, optionalText(componentType), optionalText(techStack),
                                      optionalText(readAccessScope), optionalText(gitlabPath));
        QCOMPARE(ProjectCloneLayout::localRepositoryRelativePath(entry), expected);
    }

    void groupPath() {
        using ProjectCloneLayout::resolveGitlabGroupPathForClone;
        QCOMPARE(resolveGitlabGroupPathForClone(QStringLiteral(" customers/acme/shop "), "acme", "shop"),
                 QStringLiteral("customers/acme/shop"));
        QCOMPARE(resolveGitlabGroupPathForClone(QStringLiteral(" "), " acme ", "shop"),
                 QStringLiteral("orgs-local/acme/shop"));
        QCOMPARE(resolveGitlabGroupPathForClone(QString(), "acme", " "), QString());
    }

    // Plan entries are outside data: nothing in them may steer the script, git or the path.
    void refusedEntries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("gitlabPath");
        QTest::addColumn<QString>("cloneUrl");
        QTest::addColumn<bool>("refused");
        // clang-format off
        QTest::newRow("plain") << "app"
                               << "acme/shop/app"
                               << "https://gitlab.test/acme/shop/app.git" << false;
        QTest::newRow("tab in name") << "ap\tp" << "<none>" << "<none>" << true;
        QTest::newRow("line feed in path") << "app" << "acme/shop/app\nother" << "<none>" << true;
        QTest::newRow("carriage return") << "app\r" << "<none>" << "<none>" << true;
        QTest::newRow("NUL") << QStringLiteral("app") + QChar(0) << "<none>" << "<none>" << true;
        QTest::newRow("option name") << "-uapp" << "<none>" << "<none>" << true;
        QTest::newRow("option path segment") << "app" << "acme/--upload-pack=x/app" << "<none>" << true;
        QTest::newRow("dot-dot in path") << "app" << "acme/../../etc/app" << "<none>" << true;
        QTest::newRow("dot-dot in name") << "../app" << "<none>" << "<none>" << true;
        QTest::newRow("user in url") << "app"
                                     << "<none>"
                                     << "https://oauth2:secret@gitlab.test/a.git" << true;
        QTest::newRow("token as user") << "app" << "<none>" << "https://glpat-x@gitlab.test/a.git" << true;
        // clang-format on
    }
    void refusedEntries() {
        QFETCH(QString, name);
        QFETCH(QString, gitlabPath);
        QFETCH(QString, cloneUrl);
        QFETCH(bool, refused);
        auto entry = repository(name, std::nullopt, std::nullopt, std::nullopt, optionalText(gitlabPath));
        entry.cloneUrl = optionalText(cloneUrl);
        QCOMPARE(ProjectCloneLayout::refusalReason(entry, QStringLiteral("acme/shop")).has_value(), refused);
    }

    // A folder git would open as ".git" turns the folder above it into a repository whose
    // settings run with every git command there. The names are those git refuses to check out.
    void namesGitTakesForItsOwnFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("techStack"); // a package's category folder
        QTest::addColumn<bool>("refused");
        // clang-format off
        QTest::newRow(".git") << ".git" << "<none>" << true;
        QTest::newRow("any letter case") << ".gIT" << "<none>" << true;
        QTest::newRow("NTFS short name") << "GIT~1" << "<none>" << true;
        QTest::newRow("NTFS trailing dots and blanks") << ".git. . " << "<none>" << true;
        QTest::newRow("NTFS stream") << ".git::$INDEX_ALLOCATION" << "<none>" << true;
        QTest::newRow("HFS ignored joiner") << QStringLiteral(".g\u200cit") << "<none>" << true;
        QTest::newRow("HFS ignored byte order mark") << QStringLiteral("\ufeff.GIT") << "<none>" << true;
        QTest::newRow("deeper, as a package category") << "ui-kit" << ".Git" << true;
        QTest::newRow("a name that only starts so") << ".github" << "<none>" << false;
        QTest::newRow("another short name") << "git~2" << "<none>" << false;
        QTest::newRow("a repository named so") << "app.git" << "<none>" << false;
        QTest::newRow("a look-alike HFS keeps") << QStringLiteral(".g\u200bit") << "<none>" << false;
        // clang-format on
    }
    void namesGitTakesForItsOwnFolderAreRefused() {
        QFETCH(QString, name);
        QFETCH(QString, techStack);
        QFETCH(bool, refused);
        const auto entry = repository(name, std::nullopt, optionalText(techStack), std::nullopt,
                                      techStack == QLatin1String("<none>")
                                          ? std::nullopt
                                          : std::optional<QString>(QStringLiteral("acme/packages/x/ui-kit")));
        const auto reason = ProjectCloneLayout::refusalReason(entry, QStringLiteral("acme/shop"));
        QCOMPARE(reason.has_value(), refused);
        if (refused)
            QVERIFY2(reason->contains(QStringLiteral("\".git\"")), qPrintable(*reason));
    }

    void linksEveryEntryButTheReservedOnesInOrder() {
        writeFile(m_project + QStringLiteral("/local-configuration/docs/readme.md"), "x");
        writeFile(m_project + QStringLiteral("/local-configuration/.env"), "A=1");
        writeFile(m_project + QStringLiteral("/local-configuration/AGENTS.md"), "agents");
        writeFile(m_project + QStringLiteral("/local-configuration/Makefile"), "all:");

        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 0);
        QCOMPARE(m_lines,
                 QStringList({"OK .env -> local-configuration/.env", "OK docs -> local-configuration/docs",
                              "OK Makefile -> local-configuration/Makefile"}));
        // Relative, so the project folder can move.
        QCOMPARE(QFile::symLinkTarget(m_project + QStringLiteral("/.env")),
                 QFileInfo(m_project + QStringLiteral("/local-configuration/.env")).absoluteFilePath());
        QCOMPARE(readSymLinkText(m_project + QStringLiteral("/docs")),
                 QStringLiteral("local-configuration/docs"));
        QVERIFY(!QFileInfo::exists(m_project + QStringLiteral("/AGENTS.md")));

        // A second run replaces the links and reports them again.
        m_lines.clear();
        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 0);
        QCOMPARE(m_lines.size(), 3);
        QVERIFY(QFileInfo(m_project + QStringLiteral("/docs")).isSymLink());
    }

    void obsoleteLinksGoRealFilesStay() {
        writeFile(m_project + QStringLiteral("/local-configuration/.env"), "A=1");
        writeFile(m_project + QStringLiteral("/elsewhere.md"), "old");
        QVERIFY(QFile::link(QStringLiteral("elsewhere.md"), m_project + QStringLiteral("/CLAUDE.md")));
        QVERIFY(QFile::link(QStringLiteral("gone"), m_project + QStringLiteral("/.cursor"))); // dangling
        writeFile(m_project + QStringLiteral("/AGENTS.md"), "mine");

        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 0);
        QVERIFY(m_lines.contains(QStringLiteral("Entfernt: veralteter Link CLAUDE.md")));
        QVERIFY(m_lines.contains(QStringLiteral("Entfernt: veralteter Link .cursor")));
        QVERIFY(!QFileInfo(m_project + QStringLiteral("/CLAUDE.md")).isSymLink());
        QVERIFY(!QFileInfo(m_project + QStringLiteral("/.cursor")).isSymLink());
        QCOMPARE(readFile(m_project + QStringLiteral("/AGENTS.md")), QByteArray("mine"));
        QCOMPARE(readFile(m_project + QStringLiteral("/elsewhere.md")), QByteArray("old"));
    }

    void aPlainFolderInTheWayStopsWithoutTouchingIt() {
        writeFile(m_project + QStringLiteral("/local-configuration/.env"), "A=1");
        writeFile(m_project + QStringLiteral("/local-configuration/docs/readme.md"), "x");
        writeFile(m_project + QStringLiteral("/local-configuration/zeta"), "z");
        writeFile(m_project + QStringLiteral("/docs/own.md"), "own");

        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 1);
        QCOMPARE(m_lines.last(), QStringLiteral("Abbruch: ") + m_project +
                                     QStringLiteral("/docs existiert bereits und ist kein Link."));
        QVERIFY(QFileInfo(m_project + QStringLiteral("/.env")).isSymLink());
        QVERIFY(!QFileInfo(m_project + QStringLiteral("/docs")).isSymLink());
        QCOMPARE(readFile(m_project + QStringLiteral("/docs/own.md")), QByteArray("own"));
        QVERIFY(!QFileInfo(m_project + QStringLiteral("/zeta")).exists());
    }

    void missingOrEmptyFolderIsNoFailure() {
        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 0);
        QCOMPARE(m_lines, QStringList{QStringLiteral("Keine Einträge in local-configuration gefunden.")});
        m_lines.clear();
        QVERIFY(QDir(m_project + QStringLiteral("/local-configuration")).removeRecursively());
        QCOMPARE(LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project), 0);
        QCOMPARE(m_lines, QStringList{QStringLiteral(
                              "local-configuration nicht gefunden – Links werden übersprungen.")});
    }

    void aLinkThatCannotBeMadeIsReportedAndTheRestGoOn() {
        writeFile(m_project + QStringLiteral("/local-configuration/a"), "a");
        writeFile(m_project + QStringLiteral("/local-configuration/b"), "b");
        // Read-only project folder: no link can be made in it.
        QFile::setPermissions(m_project, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const int result = LocalConfigurationLinks::linkLocalConfigurationEntries(collect(), m_project);
        QFile::setPermissions(m_project,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QFileInfo(m_project + QStringLiteral("/a")).isSymLink())
            QSKIP("running with rights that ignore folder permissions");
        QCOMPARE(result, 1);
        QCOMPARE(m_lines.size(), 2);
        QVERIFY(m_lines.at(0).startsWith(QStringLiteral("Link fehlgeschlagen für a: ")));
        QVERIFY(m_lines.at(1).startsWith(QStringLiteral("Link fehlgeschlagen für b: ")));
    }
};

QTEST_GUILESS_MAIN(CloneLayoutTest)
#include "test_clone_layout.moc"
