// Wall time of the plain full check (all checks at once) and of the check with progress (three
// at a time) against their ideals: the longest single check, and for three at a time the
// schedule of three lanes that take the checks in catalogue order, each the next one as soon as
// it is free, with every check taking the time it took alone. That order is the check's own, so
// a bound below that schedule (a third of the sum) could be met only by reordering. Every fake
// tool answers after the same fixed delay; each round measures the checks alone and the two full
// checks (which side goes first alternates), and the figures are the medians of the per-round
// ratios, printed with the load average. Exits 2 when either is above its goal.
//
//   bench_tool_checks [--delay SECONDS] [--rounds N] [--ci]

#include "services/tools/tool_check_runner.h"
#include "services/tools/tool_checks.h"
#include "services/workspace/developer_workspace_service.h"
#include "support/async_test.h"
#include "support/bench_verdict.h"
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
// Both checks run their probes side by side: what they add to the schedule of the probes
// themselves is the checks' own bookkeeping, which stays within 5 %.
constexpr double kGoal = 1.05;
constexpr int kRounds = 7;
// CI's short run: the fewest rounds whose median still sets one odd round aside.
constexpr int kCiRounds = 3;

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
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype delayAt = arguments.indexOf(QStringLiteral("--delay"));
    // CI's short run lets every probe answer sooner: the checks' own bookkeeping weighs more then,
    // which makes the goal no easier.
    double delay = bench::ciRun(arguments) ? 0.25 : 1.0;
    if (delayAt > 0 && delayAt + 1 < arguments.size())
        delay = arguments.at(delayAt + 1).toDouble();
    const int rounds = bench::roundsFromArguments(arguments, kRounds, kCiRounds, kCiRounds);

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

    bench::Verdict verdict(QStringLiteral("bench_tool_checks"));
    QList<double> fullRatios;
    QList<double> progressRatios;
    for (int round = 0; round < rounds; ++round) {
        QList<double> singles;
        double fullTime = 0;
        double progressTime = 0;
        qsizetype fullTools = 0;
        qsizetype progressTools = 0;
        bench::inRoundOrder(round, {[&] {
                                        for (const auto& entry : service.toolChecks().entries(std::nullopt)) {
                                            QElapsedTimer timer;
                                            timer.start();
                                            awaitTask(entry.check(), 60s);
                                            singles.append(seconds(timer));
                                        }
                                    },
                                    [&] {
                                        QElapsedTimer timer;
                                        timer.start();
                                        fullTools =
                                            awaitTask(ToolCheckRunner::inspectTools(
                                                          service.toolChecks().entries(std::nullopt), {}),
                                                      120s)
                                                .size();
                                        fullTime = seconds(timer);
                                    },
                                    [&] {
                                        QElapsedTimer timer;
                                        timer.start();
                                        progressTools = runProgressCheck(service).size();
                                        progressTime = seconds(timer);
                                    }});
        // Every tool of the catalogue was checked by both.
        if (singles.size() != 27 || fullTools != 27 || progressTools != 27) {
            verdict.failed(QStringLiteral("round %1 checked %2, %3 and %4 tools, not 27")
                               .arg(round + 1)
                               .arg(singles.size())
                               .arg(fullTools)
                               .arg(progressTools));
            return verdict.finish();
        }
        const double longest = *std::max_element(singles.cbegin(), singles.cend());
        const double lanes = laneSchedule(singles, ToolCheckRunner::kProgressWorkers);
        fullRatios.append(fullTime / longest);
        progressRatios.append(progressTime / lanes);
        verdict.round(round, rounds,
                      QStringLiteral("full %1 s / longest %2 s = %3; progress %4 s / three lanes %5 s = %6")
                          .arg(fullTime, 0, 'f', 3)
                          .arg(longest, 0, 'f', 3)
                          .arg(fullRatios.last(), 0, 'f', 3)
                          .arg(progressTime, 0, 'f', 3)
                          .arg(lanes, 0, 'f', 3)
                          .arg(progressRatios.last(), 0, 'f', 3));
    }
    std::printf("bench_tool_checks: 27 tools, every probe answering after %.2f s\n", delay);
    verdict.judge(QStringLiteral("full check / the longest single check"), fullRatios,
                  bench::Verdict::Bound::atMost, kGoal);
    verdict.judge(QStringLiteral("progress check / three lanes in catalogue order"), progressRatios,
                  bench::Verdict::Bound::atMost, kGoal);
    return verdict.finish();
}
