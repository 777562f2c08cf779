// Wall time of the plain full check (all checks at once) and of the check with progress (three
// at a time) against their ideals: the longest single check, and for three at a time the larger
// of the longest single check and a third of the sum of all checks (no schedule of three
// workers beats either). Every fake tool answers after the same fixed delay; a check's own time (process
// starts included) is measured alone first, so the ratio shows what the scheduling costs.

#include "services/tools/tool_check_runner.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
constexpr double kAllowedRatio = 1.3;

void writeScript(const QString& path, const QString& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

double seconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

QList<DeveloperToolStatus> runProgressCheck(DeveloperWorkspaceService& service) {
    return awaitTask(
        [](EventStream<ToolCheckProgress> stream) -> QCoro::Task<QList<DeveloperToolStatus>> {
            QList<DeveloperToolStatus> tools;
            while (auto event = co_await stream.next())
                if (event->done)
                    tools = event->completedTools();
            co_return tools;
        }(service.inspectToolsWithProgress(std::nullopt)),
        120s);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double delay = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;

    TempHome home;
    const SystemPaths paths = home.paths();
    const QString sleep = QStringLiteral("/usr/bin/sleep %1").arg(delay);
    for (const auto& row : ToolCatalogue::rows()) {
        if (row.kind == ToolCheckKind::chrome || row.kind == ToolCheckKind::desktopApp)
            continue;
        writeScript(paths.system("/usr/local/bin/" + row.executable),
                    sleep + QStringLiteral("\necho '%1 1.0.0'").arg(row.executable));
    }
    QDir().mkpath(paths.system("/Applications/Google Chrome.app"));
    QDir().mkpath(paths.system("/Applications/Claude.app"));
    QDir().mkpath(paths.system("/Applications/Codex.app"));

    QTemporaryDir bin;
    QFile::link(QStringLiteral("/usr/bin/which"), bin.filePath(QStringLiteral("which")));
    HostInfo host;
    host.environment = home.environment(bin.path());
    ProcessRunner runner(host.environment);
    DeveloperWorkspaceService::Dependencies dependencies;
    dependencies.processRunner = &runner;
    dependencies.paths = paths;
    dependencies.host = host;
    DeveloperWorkspaceService service(std::move(dependencies));

    // Fill the lookup cache first: the measurement is about running checks side by side.
    awaitTask(ToolCheckRunner::inspectTools(service.toolCheckEntries(std::nullopt), {}), 120s);

    double longest = 0;
    double sum = 0;
    for (const auto& entry : service.toolCheckEntries(std::nullopt)) {
        QElapsedTimer timer;
        timer.start();
        awaitTask(entry.check(), 60s);
        const double elapsed = seconds(timer);
        longest = std::max(longest, elapsed);
        sum += elapsed;
    }

    QElapsedTimer fullTimer;
    fullTimer.start();
    const auto full =
        awaitTask(ToolCheckRunner::inspectTools(service.toolCheckEntries(std::nullopt), {}), 120s);
    const double fullTime = seconds(fullTimer);

    QElapsedTimer progressTimer;
    progressTimer.start();
    const auto progress = runProgressCheck(service);
    const double progressTime = seconds(progressTimer);

    const double fullIdeal = longest;
    const double progressIdeal = std::max(longest, sum / ToolCheckRunner::kProgressWorkers);
    const double fullRatio = fullTime / fullIdeal;
    const double progressRatio = progressTime / progressIdeal;
    std::printf("probe delay %.2f s, %lld tools\n", delay, static_cast<long long>(full.size()));
    std::printf("full check:     %.3f s, ideal %.3f s (longest single check), ratio %.2f\n", fullTime,
                fullIdeal, fullRatio);
    std::printf("progress check: %.3f s, ideal %.3f s (max of longest, sum %.3f s / 3), ratio %.2f\n",
                progressTime, progressIdeal, sum, progressRatio);
    const bool ok = full.size() == 27 && progress.size() == 27 && fullRatio <= kAllowedRatio &&
                    progressRatio <= kAllowedRatio;
    std::printf("%s (allowed ratio %.1f)\n", ok ? "within bounds" : "OUT OF BOUNDS", kAllowedRatio);
    return ok ? 0 : 1;
}
