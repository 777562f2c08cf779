// Wall time of the plain full check (all checks at once) and of the check with progress (three
// at a time) against their ideals: the longest single check, and for three at a time the
// schedule of three lanes that take the checks in catalogue order, each the next one as soon as
// it is free, with every check taking the time it took alone. That order is the check's own, so
// a bound below that schedule (a third of the sum) could be met only by reordering. Every fake
// tool answers after the same fixed delay; each round measures the checks alone and the two full
// checks (which side goes first alternates), and the figures are the medians of the per-round
// ratios, printed with the load average.

#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/temp_home.h"
#include "support/workspace_fixture.h"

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
constexpr double kAllowedFullRatio = 1.3;
constexpr double kAllowedProgressRatio = 1.1;
constexpr int kDefaultRounds = 5;

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Three lanes take the checks in order, each the next one when it is free.
double laneSchedule(const QList<double>& durations, int lanes) {
    QList<double> freeAt(lanes, 0.0);
    for (const double duration : durations) {
        auto earliest = std::min_element(freeAt.begin(), freeAt.end());
        *earliest += duration;
    }
    return *std::max_element(freeAt.begin(), freeAt.end());
}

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
    DeveloperWorkspaceService service(workspaceTestDependencies(paths, host));

    // Fill the lookup cache first: the measurement is about running checks side by side.
    awaitTask(ToolCheckRunner::inspectTools(service.toolChecks().entries(std::nullopt), {}), 120s);

    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : kDefaultRounds;
    QList<double> fullRatios;
    QList<double> progressRatios;
    bool counted = true;
    qsizetype tools = 0;
    for (int round = 0; round < rounds; ++round) {
        QList<double> singles;
        double fullTime = 0;
        double progressTime = 0;
        auto measureSingles = [&] {
            singles.clear();
            for (const auto& entry : service.toolChecks().entries(std::nullopt)) {
                QElapsedTimer timer;
                timer.start();
                awaitTask(entry.check(), 60s);
                singles.append(seconds(timer));
            }
        };
        auto measureChecks = [&] {
            QElapsedTimer fullTimer;
            fullTimer.start();
            const auto full = awaitTask(
                ToolCheckRunner::inspectTools(service.toolChecks().entries(std::nullopt), {}), 120s);
            fullTime = seconds(fullTimer);
            QElapsedTimer progressTimer;
            progressTimer.start();
            const auto progress = runProgressCheck(service);
            progressTime = seconds(progressTimer);
            tools = full.size();
            counted = counted && full.size() == 27 && progress.size() == 27;
        };
        if (round % 2 == 0) {
            measureSingles();
            measureChecks();
        } else {
            measureChecks();
            measureSingles();
        }
        const double longest = *std::max_element(singles.cbegin(), singles.cend());
        const double lanes = laneSchedule(singles, ToolCheckRunner::kProgressWorkers);
        fullRatios.append(fullTime / longest);
        progressRatios.append(progressTime / lanes);
        std::printf("round %d (load %s): full %.3f s / longest %.3f s = %.2f; progress %.3f s / three lanes "
                    "%.3f s = %.2f\n",
                    round + 1, qPrintable(loadAverage()), fullTime, longest, fullRatios.last(), progressTime,
                    lanes, progressRatios.last());
        std::fflush(stdout);
    }
    const double fullRatio = median(fullRatios);
    const double progressRatio = median(progressRatios);
    std::printf("probe delay %.2f s, %lld tools, %d rounds, load %s\n", delay, static_cast<long long>(tools),
                rounds, qPrintable(loadAverage()));
    std::printf("full check:     median ratio %.2f to the longest single check (allowed %.2f)\n", fullRatio,
                kAllowedFullRatio);
    std::printf("progress check: median ratio %.2f to three lanes in catalogue order (allowed %.2f)\n",
                progressRatio, kAllowedProgressRatio);
    const bool ok = counted && fullRatio <= kAllowedFullRatio && progressRatio <= kAllowedProgressRatio;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    // A missed goal exits 2, as every benchmark does.
    return ok ? 0 : 2;
}
