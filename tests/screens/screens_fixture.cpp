#include "screens_fixture.h"

#include "core/service_locator.h"
#include "system/clock.h"
#include "system/process_runner.h"

#include <QDir>
#include <QtTest>

using namespace std::chrono_literals;

ScreensFixture::ScreensFixture(ScreenHarness::Options options, Backend backend)
    : options(options), harness(options) {
    AuthSessionService::Dependencies dependencies{&http, &credentials, &preferences, &browser, &Clock::system(), {}};
    auto service = std::make_unique<AuthSessionService>(
        dependencies, AuthSessionService::Config{backend.base.toString(), backend.base.toString(), backend.clientId},
        AuthSessionService::Limits{20s, 10s});
    session = service.get();
    di().registerSingleton<AuthSessionService>(std::move(service));
}

std::unique_ptr<DeveloperWorkspaceService> emptyPathWorkspaceService(const TempHome& home,
                                                                     Preferences& preferences) {
    const QString emptyPath = home.root() + QStringLiteral("/empty-path");
    QDir().mkpath(emptyPath);
    HostInfo host;
    host.environment.insert(QStringLiteral("PATH"), emptyPath);
    host.environment.insert(QStringLiteral("HOME"), home.home());
    DeveloperWorkspaceService::Dependencies dependencies;
    dependencies.preferences = &preferences;
    dependencies.ownedProcessRunner = std::make_shared<ProcessRunner>(host.environment);
    dependencies.paths = home.paths();
    dependencies.host = host;
    dependencies.clock = &Clock::system();
    return std::make_unique<DeveloperWorkspaceService>(std::move(dependencies));
}

void addAppearanceRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::newRow("light-1280") << false << 1280;
    QTest::newRow("dark-1280") << true << 1280;
    QTest::newRow("light-879") << false << 879;
    QTest::newRow("dark-879") << true << 879;
}

ScreenHarness::Options appearanceRowOptions() {
    QFETCH(bool, dark);
    QFETCH(int, width);
    ScreenHarness::Options options;
    options.dark = dark;
    options.size = QSize(width, 800);
    return options;
}
