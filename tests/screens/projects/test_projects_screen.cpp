// The projects section drawn offscreen inside a frame like the main window's pane: the grid at
// the window's widths in both themes, the details dialog, the clone's progress dialog.
#include "generated/localizations/localization_scope.h"
#include "models/auth_models.h"
#include "projects_fakes.h"
#include "screens/common/dev_setup_rules.h"
#include "screens/projects/project_details_dialog_controller.h"
#include "screens/projects/projects_section_controller.h"
#include "services/workspace/project_launch_tool_option.h"
#include "support/screen_harness.h"
#include "theme/app_colors.h"

#include <QAccessible>
#include <QQmlIncubationController>
#include <QtTest>
#include <functional>

namespace {

struct Screen {
    FakeProjectsHost host;
    FakeProjectsServices* services = nullptr;
    std::unique_ptr<ProjectsSectionController> section;
    std::unique_ptr<ScreenHarness> harness;
    QTemporaryDir workspace;

    Screen(QSize size, bool dark, int projects) {
        ScreenHarness::Options options;
        options.size = size;
        options.dark = dark;
        options.source =
            QUrl::fromLocalFile(QStringLiteral(QT_TESTCASE_SOURCEDIR "/ProjectsSectionFrame.qml"));
        harness = std::make_unique<ScreenHarness>(options);
        auto fake = std::make_unique<FakeProjectsServices>();
        services = fake.get();
        section = std::make_unique<ProjectsSectionController>(std::move(fake), harness->shell(), host);
        host.snapshot = DeveloperWorkspaceSnapshot{workspace.path(), {}, {}};
        const QStringList names = {"Backend API",   "Shop",        "Design System", "Mobile App",
                                   "Data Pipeline", "Docs Portal", "Payments",      "Analytics"};
        for (int i = 0; i < projects; ++i) {
            WorkspaceProject project;
            project.name = names.at(i % names.size());
            project.slug = project.name.toLower().replace(' ', '-');
            if (i >= names.size())
                project.slug += QStringLiteral("-%1").arg(i);
            project.id = "id-" + project.slug;
            project.description =
                i % 3 == 1 ? QString() : QStringLiteral("The %1 of the shop").arg(project.name);
            project.workspaceRoot = workspace.filePath(project.slug);
            project.health = WorkspaceHealth::needsClone;
            project.accessLevel = QStringLiteral("developer");
            project.gitlabGroupPath = i == 0 ? QStringLiteral("acme/backend-api") : QString();
            if (i < 2)
                project.lastOpenedAt = services->clock.addSecs(-3600 * (i + 1));
            else if (i < 4)
                project.lastOpenedAt = services->clock.addDays(-3);
            WorkspaceRepository repository;
            repository.name = QStringLiteral("api");
            repository.relativePath = QStringLiteral("api");
            project.repositories = {repository};
            host.snapshot->projects.append(project);
            UserProject entry;
            entry.id = project.id;
            entry.accessLevel = QStringLiteral("developer");
            services->projects.append(entry);
        }
        Q_EMIT host.snapshotChanged();
        harness->setRootProperties({{QStringLiteral("controller"), QVariant::fromValue(section.get())}});
        shown = harness->show(QStringLiteral("/startup"));
    }
    bool shown = false;
    bool show() const { return shown; }
};

QString themeName(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// The item of that name below `item` (a button's own parts), or none.
QQuickItem* partNamed(QQuickItem* item, const QString& name) {
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = partNamed(child, name))
            return found;
    }
    return nullptr;
}

// The visible glyph below `item` (ZIcon draws one with the icon font), or none.
QString visibleGlyph(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->inherits("QQuickText") && child->property("text").toString().size() == 1)
            return child->property("text").toString();
        if (const QString glyph = visibleGlyph(child); !glyph.isEmpty())
            return glyph;
    }
    return {};
}

// The items below `item` whose objectName starts with `prefix`, visible or not.
int itemsNamedFrom(QQuickItem* item, const QString& prefix) {
    int count = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += itemsNamedFrom(child, prefix);
    return count;
}

} // namespace

class ProjectsScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gridFlowsInColumnsWithGroupHeadings_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("columns");
        // clang-format off
        QTest::newRow("1280 light") << 1280 << false << 4;
        QTest::newRow("1280 dark") << 1280 << true << 4;
        QTest::newRow("879 light") << 879 << false << 2;
        QTest::newRow("879 dark") << 879 << true << 2;
        // clang-format on
    }
    void gridFlowsInColumnsWithGroupHeadings() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, columns);
        Screen s(QSize(width, 800), dark, 7);
        QVERIFY(s.show());
        QQuickItem* first = s.harness->find("project_card_backend-api");
        QVERIFY(first);
        // Cards of one row share their top; the next column starts one tile and a gap later.
        const auto metrics = s.section->gridMetrics(width - 64);
        const QRectF a = s.harness->sceneRect(first);
        const QRectF b = s.harness->sceneRect(s.harness->find("project_card_shop"));
        QCOMPARE(a.top(), b.top());
        QCOMPARE(qRound(b.left() - a.left()), qRound(metrics.value("tileWidth").toDouble() + 12));
        QCOMPARE(metrics.value("columns").toInt(), columns);
        QCOMPARE(qRound(a.height()), 148);
        // Three groups, three headings: Today, Last 7 days, Not opened yet.
        QStringList headings;
        for (const ProjectTile& tile : s.section->tileModel()->tiles())
            if (!tile.heading.isEmpty())
                headings << tile.heading;
        QCOMPARE(headings, QStringList({"Today", "Last 7 days", "Not opened yet"}));
        // The card is drawn on the surface colour of the theme.
        QVERIFY(sameColor(s.harness->pixelAt(s.harness->find("project_card_background"), QPointF(200, 20)),
                          AppColors::instance()->surface(), 3));
        s.harness->saveScreenshot(QStringLiteral("projects-%1-%2").arg(width).arg(themeName(dark)));
    }

    // Only a row that holds a group's heading leaves room for it: the rows after it in the same
    // group follow at the normal gap.
    void rowsWithoutAHeadingFollowAtTheNormalGap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("projects");
        QTest::addColumn<QString>("above");
        QTest::addColumn<QString>("below");
        QTest::addColumn<int>("gap");
        // clang-format off
        QTest::newRow("879, a group's second row") << 879 << 7 << "data-pipeline" << "payments" << 12;
        QTest::newRow("879, a row that starts a group") << 879 << 7 << "design-system"
                                                        << "data-pipeline" << 12 + 28;
        QTest::newRow("1280, a group's second row") << 1280 << 12 << "data-pipeline" << "backend-api-8" << 12;
        // clang-format on
    }
    void rowsWithoutAHeadingFollowAtTheNormalGap() {
        QFETCH(int, width);
        QFETCH(int, projects);
        QFETCH(QString, above);
        QFETCH(QString, below);
        QFETCH(int, gap);
        Screen s(QSize(width, 800), false, projects);
        QVERIFY(s.show());
        QQuickItem* upper = s.harness->find("project_card_" + above);
        QQuickItem* lower = s.harness->find("project_card_" + below);
        QVERIFY(upper && lower);
        const QRectF a = s.harness->sceneRect(upper);
        const QRectF b = s.harness->sceneRect(lower);
        QCOMPARE(b.left(), s.harness->sceneRect(s.harness->find("project_card_backend-api")).left());
        QCOMPARE(qRound(b.top() - a.bottom()), gap);
        // A heading sits in the room above its card.
        QQuickItem* heading =
            partNamed(s.harness->find("project_tile_data-pipeline"), "project_group_heading");
        QVERIFY(heading && heading->isVisible());
        QCOMPARE(heading->property("text").toString(), QStringLiteral("Not opened yet"));
        const QRectF room = s.harness->sceneRect(heading);
        const QRectF card = s.harness->sceneRect(s.harness->find("project_card_data-pipeline"));
        QVERIFY(room.bottom() <= card.top() && room.top() >= card.top() - 28);
        // The section is exactly as tall as its rows.
        const QRectF last = s.harness->sceneRect(
            s.harness->find("project_card_" + s.section->tileModel()->tiles().last().slug));
        const QRectF section = s.harness->sceneRect(s.harness->find("projects_section"));
        QCOMPARE(qRound(section.bottom()), qRound(last.bottom()));
    }

    // The open button shows the default tool's picture, and its play glyph only when the
    // picture cannot be loaded.
    void openButtonShowsTheDefaultToolsPicture_data() {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<bool>("picture");
        // clang-format off
        QTest::newRow("the tool's picture") << projectLaunchToolOption("code")->asset << true;
        QTest::newRow("none carried") << "assets/tools/no-such-tool.svg" << false;
        QTest::newRow("none given") << "" << false;
        // clang-format on
    }
    void openButtonShowsTheDefaultToolsPicture() {
        QFETCH(QString, asset);
        QFETCH(bool, picture);
        Screen s(QSize(1280, 800), false, 1);
        s.services->defaultTool.asset = asset;
        Q_EMIT s.host.snapshotChanged();
        QVERIFY(s.show());
        QQuickItem* open = s.harness->find("local-project-backend-api-open");
        QVERIFY(open);
        QQuickItem* image = partNamed(open, "z_button_picture");
        QVERIFY(image);
        QCOMPARE(image->isVisible(), picture);
        QCOMPARE(visibleGlyph(open), picture ? QString() : QString(QChar(0xe037)));
        if (picture)
            QCOMPARE(image->property("source").toUrl(), QUrl("qrc:/Zevurar/" + asset));
    }

    // A default tool changed in settings is the button's picture at once: the list is not
    // read again for it, and the picture must not promise one tool while Open starts another.
    void openButtonFollowsTheDefaultTool() {
        Screen s(QSize(1280, 800), false, 1);
        QVERIFY(s.show());
        QQuickItem* open = s.harness->find("local-project-backend-api-open");
        QVERIFY(open);
        QQuickItem* image = partNamed(open, "z_button_picture");
        QCOMPARE(image->property("source").toUrl(),
                 QUrl("qrc:/Zevurar/" + projectLaunchToolOption("code")->asset));
        s.services->changeDefaultTool(QStringLiteral("cursor"));
        QVERIFY(s.harness->waitFor([&] {
            return image->property("source").toUrl() ==
                   QUrl("qrc:/Zevurar/" + projectLaunchToolOption("cursor")->asset);
        }));
        QCOMPARE(s.section->defaultToolLabel(), QStringLiteral("Cursor"));
    }

    // The lifted card's shadow fades out in small steps: no hard band below the card.
    void hoverShadowFadesWithoutABand_data() {
        QTest::addColumn<bool>("dark");
        // clang-format off
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
        // clang-format on
    }
    void hoverShadowFadesWithoutABand() {
        QFETCH(bool, dark);
        Screen s(QSize(1280, 800), dark, 1);
        QVERIFY(s.show());
        QQuickItem* card = s.harness->find("project_card_backend-api");
        QVERIFY(card);
        card->setProperty("hovered", true);
        const QRectF rect = s.harness->sceneRect(card);
        const int x = qRound(rect.center().x());
        auto column = [&] {
            const QImage image = s.harness->grab();
            QList<int> values;
            for (int y = qRound(rect.bottom()) + 1; y < qRound(rect.bottom()) + 24; ++y)
                values.append(qGray(image.pixel(x, y)));
            return values;
        };
        // The lift animates; the shadow is read once it holds still.
        QList<int> values = column();
        QVERIFY(s.harness->waitFor([&] {
            const QList<int> next = column();
            return std::exchange(values, next) == next;
        }));
        const int background = qGray(AppColors::instance()->background().rgb());
        int largestStep = 0;
        for (int i = 1; i < values.size(); ++i)
            largestStep = std::max(largestStep, std::abs(values.at(i) - values.at(i - 1)));
        QVERIFY2(largestStep <= 6, qPrintable(QStringLiteral("step %1 in %2").arg(largestStep).arg([&] {
                     QStringList l;
                     for (int v : values)
                         l << QString::number(v);
                     return l.join(',');
                 }())));
        if (!dark)
            QVERIFY2(background - values.first() >= 8, "the lifted card casts a visible shadow");
        QCOMPARE(values.last(), background);
    }

    // A long list makes cards only for the rows in view: at the top, after a scroll to the end,
    // and after the rows are replaced there (a project opened moves to the top group).
    void aLongListMakesOnlyTheCardsInView() {
        Screen s(QSize(1280, 800), false, 400);
        QVERIFY(s.show());
        const QRectF window(QPointF(0, 0), QSizeF(1280, 800));
        auto tiles = [&s] {
            QList<QRectF> rects;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName().startsWith(QLatin1String("project_tile_")) && item->isVisible())
                    rects.append(s.harness->sceneRect(item));
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(s.harness->view().contentItem());
            return rects;
        };
        // Every card made lies in the window, and cards reach from its top to its bottom.
        auto onlyInView = [&](const QList<QRectF>& rects) {
            qreal top = window.bottom(), bottom = window.top();
            for (const QRectF& rect : rects) {
                if (!rect.intersects(window))
                    return false;
                top = std::min(top, rect.top());
                bottom = std::max(bottom, rect.bottom());
            }
            return !rects.isEmpty() && top <= window.top() + 200 && bottom >= window.bottom() - 48;
        };
        // A view that fills at once gets its cards a few rows per turn of the event loop.
        QVERIFY(s.harness->waitFor([&] { return onlyInView(tiles()); }));
        QVERIFY(tiles().size() <= 4 * 6);

        QQuickItem* scroller = s.harness->find("projects_scroller");
        scroller->setProperty("contentY",
                              scroller->property("contentHeight").toDouble() - scroller->height());
        s.harness->runFrame();
        QVERIFY(s.harness->waitFor([&] { return onlyInView(tiles()); }));
        QQuickItem* last = s.harness->find("project_tile_" + s.section->tileModel()->tiles().last().slug);
        QVERIFY(last);
        QVERIFY(window.contains(s.harness->sceneRect(last)));

        DeveloperWorkspaceSnapshot next = *s.host.snapshot;
        next.projects[399].lastOpenedAt = s.services->clock;
        s.host.applySnapshot(next);
        s.harness->runFrame();
        QCOMPARE(s.section->tileModel()->tiles().first().heading, QStringLiteral("Today"));
        QVERIFY(s.harness->waitFor([&] { return onlyInView(tiles()); }));
    }

    void emptyOrganizationOffersCreateAndReload() {
        Screen s(QSize(1280, 800), false, 0);
        QVERIFY(s.show());
        QVERIFY(s.harness->find("projects_empty"));
        QVERIFY(s.harness->find("projects_create"));
        QVERIFY(s.harness->find("projects_reload"));
        s.harness->saveScreenshot(QStringLiteral("projects-empty-light"));
        // While a reload runs the create action is gone.
        s.host.setOrganizationsReloading(true);
        QVERIFY(s.harness->waitFor([&] { return !s.harness->find("projects_create"); }));
    }

    // A project of 1,000 repositories: the details open making only the rows in view, in a list
    // whose height follows the count, not the rows made (how long that takes the GUI thread is
    // bench/responsiveness's to judge). Tab passes the list in one step, the arrows walk its rows
    // past the first screen (over those without a page), each focused row showing its ring, and
    // the screen reader finds each row as a button named after it.
    void detailsOfAThousandRepositoriesMakeOnlyTheRowsInView() {
        Screen s(QSize(1280, 800), false, 1);
        QVERIFY(s.show());
        WorkspaceProject refreshed = s.host.snapshot->projects.first();
        refreshed.repositories.clear();
        for (int i = 0; i < 1000; ++i) {
            WorkspaceRepository repository;
            repository.relativePath = QStringLiteral("service-%1").arg(i);
            // Two rows without a page to open: the keyboard passes over them.
            repository.name = i == 45 || i == 46 ? QString() : repository.relativePath;
            refreshed.repositories.append(repository);
        }
        s.services->inspected = refreshed;
        const auto rowsMade = [&] {
            return itemsNamedFrom(s.harness->view().contentItem(), "project_repository_") - 1;
        };
        const auto opened = [&] {
            return s.harness->find("project_details_dialog") && s.harness->find("project_repository_0");
        };
        s.harness->click(s.harness->find("local-project-backend-api-details"));
        QVERIFY(s.harness->waitFor(opened));
        s.harness->runFrame();
        QVERIFY2(rowsMade() < 60, qPrintable(QString::number(rowsMade())));
        QQuickItem* list = s.harness->find("project_repository_list");
        QVERIFY(list);
        const qreal listHeight = list->height();
        QVERIFY2(listHeight >= 5 * 36 && listHeight <= 400, qPrintable(QString::number(listHeight)));

        QQuickItem* first = s.harness->find("project_repository_0");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(first);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("service-0"));
        const auto focused = [&](const QString& name) {
            return s.harness->waitFor([&] {
                QQuickItem* item = s.harness->view().activeFocusItem();
                return item && item->objectName() == name && item->property("visualFocus").toBool();
            });
        };
        const auto row = [](int index) { return QStringLiteral("project_repository_%1").arg(index); };
        // A key is pressed once the list has made the rows it makes beyond its edge: it makes them
        // in slices of the time between frames, and on a busy machine one finished in the middle
        // of a Tab can take the focus that Tab was moving out of the list.
        const auto press = [&](Qt::Key key) {
            QQmlIncubationController* rows = s.harness->view().incubationController();
            if (!s.harness->waitFor([&] { return rows->incubatingObjectCount() == 0; }))
                return false;
            QTest::keyClick(&s.harness->view(), key);
            return true;
        };
        // Tab reaches the list at its first row and leaves it in one step.
        s.harness->find("project_open_with_codex")->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(press(Qt::Key_Tab));
        QVERIFY(focused(row(0)));
        for (int index = 1; index <= 60; index += index == 44 ? 3 : 1) {
            QVERIFY(press(Qt::Key_Down));
            QVERIFY2(focused(row(index)), qPrintable(row(index)));
        }
        QVERIFY(press(Qt::Key_Up));
        QVERIFY(focused(row(59)));
        // The focused row lies inside the list's visible part.
        QVERIFY(
            s.harness->sceneRect(list).contains(s.harness->sceneRect(s.harness->view().activeFocusItem())));
        QCOMPARE(list->height(), listHeight);
        QVERIFY2(rowsMade() < 60, qPrintable(QString::number(rowsMade())));
        QVERIFY(press(Qt::Key_Tab));
        QVERIFY(focused("project_action_gitlab_group"));
        // Back in, at the row it left, even after the list was scrolled away from it.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(press(Qt::Key_Backtab));
        QVERIFY(focused(row(59)));
        QVERIFY(press(Qt::Key_Backtab));
        QVERIFY(focused("project_open_with_codex"));
    }

    void detailsThenCloneShowTheProgressDialog_data() {
        QTest::addColumn<bool>("dark");
        // clang-format off
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
        // clang-format on
    }
    void detailsThenCloneShowTheProgressDialog() {
        QFETCH(bool, dark);
        Screen s(QSize(1280, 800), dark, 4);
        QVERIFY(s.show());
        s.harness->click(s.harness->find("local-project-backend-api-details"));
        QVERIFY(s.harness->waitFor([&] { return s.harness->find("project_details_dialog") != nullptr; }));
        // Each tool with its own picture, the one the tool check shows for it; no stand-in glyph.
        for (const QString& executable : QStringList{"idea", "code", "claude-desktop", "codex-desktop",
                                                     "cursor", "antigravity", "claude", "codex"}) {
            QQuickItem* button = s.harness->find("project_open_with_" + executable);
            QVERIFY2(button, qPrintable(executable));
            QQuickItem* picture = partNamed(button, "project_action_picture");
            QVERIFY2(picture && picture->isVisible(), qPrintable(executable));
            QCOMPARE(picture->property("source").toUrl(),
                     QUrl(dev_setup::toolAssetPathForExecutable(executable).value_or(QString())));
            QCOMPARE(visibleGlyph(button), QString());
        }
        for (const QString& name :
             QStringList{"local-action-clone-project", "project_repository_0", "project_action_gitlab_group"})
            QVERIFY2(partNamed(s.harness->find(name), "project_action_picture")->isVisible(),
                     qPrintable(name));
        // The group path makes the repository and the group page reachable.
        QVERIFY(s.harness->find("project_repository_0")->isEnabled());
        QVERIFY(s.harness->find("project_action_gitlab_group")->isEnabled());
        s.harness->saveScreenshot(QStringLiteral("project-details-%1").arg(themeName(dark)));

        s.harness->click(s.harness->find("local-action-clone-project"));
        QVERIFY(s.harness->waitFor([&] { return s.harness->find("install_progress_dialog") != nullptr; }));
        QVERIFY(!s.harness->find("project_details_dialog"));
        ToolInstallProgress progress;
        progress.message = QStringLiteral("Cloning api…");
        progress.steps = {{"load-repos", "Load repositories", InstallProgressStepStatus::done},
                          {"repo:api", "api", InstallProgressStepStatus::running},
                          {"repo:web", "web", InstallProgressStepStatus::pending}};
        s.services->cloneEvents.add(progress);
        QVERIFY(s.harness->waitFor([&] { return s.harness->find("install_progress_steps") != nullptr; }));
        QCOMPARE(s.harness->find("install_progress_percent")->property("text").toString(),
                 QStringLiteral("33%"));
        QVERIFY(s.harness->find("install_progress_cancel"));
        QVERIFY(!s.harness->find("install_progress_close")->isEnabled());
        // The log toggle's label ("Show installation log (1 line)") is never cut short.
        QQuickItem* toggle = s.harness->find("install_progress_log_toggle");
        QVERIFY(toggle && toggle->isVisible());
        QVERIFY2(toggle->width() >= toggle->implicitWidth(),
                 qPrintable(QStringLiteral("%1 < %2").arg(toggle->width()).arg(toggle->implicitWidth())));
        s.harness->saveScreenshot(QStringLiteral("clone-progress-%1").arg(themeName(dark)));

        progress.state = DeveloperToolInstallState::success;
        progress.message = QStringLiteral("Project cloned");
        progress.steps = {{"load-repos", "Load repositories", InstallProgressStepStatus::done},
                          {"repo:api", "api", InstallProgressStepStatus::done},
                          {"repo:web", "web", InstallProgressStepStatus::done}};
        s.services->cloneEvents.add(progress);
        s.services->cloneEvents.close();
        QVERIFY(s.harness->waitFor([&] {
            s.harness->runFrame();
            return !s.harness->find("install_progress_dialog");
        }));
        QVERIFY(s.harness->waitFor([&] { return !s.host.restarts.isEmpty(); }));
    }
};

QTEST_MAIN(ProjectsScreenTest)
#include "test_projects_screen.moc"
