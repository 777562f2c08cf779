/*
 * Turns the per-round figures of a benchmark into printed lines and one exit code. A caller takes
 * its round count from the arguments, runs the sides in each round's order and hands the collected
 * values to judge(), which queues a line for each figure and remembers a miss. Failures go to
 * stderr at once, while the queued lines wait for finish(), which therefore has to come last.
 */
#include "support/bench_verdict.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace bench {

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Takes its list by value because it sorts it. An even count averages the middle two: 9, 1, 4, 2
// sorts to 1, 2, 4, 9 and gives 3.
double median(QList<double> values) {
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

bool firstSideFirst(int round) { return round % 2 == 0; }

void inRoundOrder(int round, const QList<std::function<void()>>& sides) {
    if (firstSideFirst(round)) {
        for (const auto& side : sides)
            side();
    } else {
        for (auto side = sides.crbegin(); side != sides.crend(); ++side)
            (*side)();
    }
}

bool ciRun(const QStringList& arguments) { return arguments.contains(QStringLiteral("--ci")); }

// An explicit count wins over --ci, but the floor applies to both: "--rounds 3" with a least of 5
// runs 5. Text that is no number parses as 0 and so also ends at the floor; a trailing --rounds
// without a value is ignored.
int roundsFromArguments(const QStringList& arguments, int rounds, int ciRounds, int least) {
    const qsizetype given = arguments.indexOf(QStringLiteral("--rounds"));
    int wanted = ciRun(arguments) ? ciRounds : rounds;
    if (given >= 0 && given + 1 < arguments.size())
        wanted = arguments.at(given + 1).toInt();
    return std::max(wanted, least);
}

Verdict::Verdict(QString bench) : m_bench(std::move(bench)) {}

void Verdict::round(int index, int rounds, const QString& figures) {
    std::printf("%s: round %d/%d: %s (load %s)\n", qPrintable(m_bench), index + 1, rounds,
                qPrintable(figures), qPrintable(loadAverage()));
    std::fflush(stdout);
}

void Verdict::judge(const QString& figure, const QList<double>& perRound, Bound bound, double goal,
                    const QString& unit) {
    // Has to come before the median, whose -1 for an empty list would meet any atMost goal of zero
    // or more.
    if (perRound.isEmpty()) {
        failed(figure + QStringLiteral(": no round measured it"));
        return;
    }
    const double middle = median(perRound);
    const double least = *std::min_element(perRound.cbegin(), perRound.cend());
    const double most = *std::max_element(perRound.cbegin(), perRound.cend());
    const bool met = bound == Bound::atMost ? middle <= goal : middle >= goal;
    // One miss sticks, whatever later figures do.
    m_missed = m_missed || !met;
    const auto number = [&unit](double value) {
        return QString::number(value, 'f', unit.isEmpty() ? 2 : 1) + unit;
    };
    // Each arg call fills the lowest markers still open, so the calls must keep this order: %1 to
    // %4, then %5, then %6 to %8.
    m_lines.append(QStringLiteral("%1: median %2 (range %3 to %4 over %5 rounds); goal %6 %7: %8")
                       .arg(figure, number(middle), number(least), number(most))
                       .arg(perRound.size())
                       .arg(bound == Bound::atMost ? QStringLiteral("<=") : QStringLiteral(">="),
                            number(goal), met ? QStringLiteral("met") : QStringLiteral("MISSED")));
}

void Verdict::failed(const QString& why) {
    m_failed = true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(m_bench), qPrintable(why));
}

int Verdict::finish() {
    for (const QString& line : std::as_const(m_lines))
        std::printf("%s: %s\n", qPrintable(m_bench), qPrintable(line));
    const char* outcome = m_failed   ? "the work was not done, nothing measured"
                          : m_missed ? "a goal MISSED"
                                     : "every goal met";
    // A shared CI runner's load is nobody's to control, so there a missed goal is reported for
    // people to read while work not done still fails; by hand a miss fails.
    const bool missesReported = qEnvironmentVariable("ZEVURAR_BENCH_MISSES") == QLatin1String("report");
    std::printf("%s: %s%s (load %s)\n", qPrintable(m_bench), outcome,
                m_missed && !m_failed && missesReported ? ", reported only (ZEVURAR_BENCH_MISSES=report)"
                                                        : "",
                qPrintable(loadAverage()));
    std::fflush(stdout);
    // Failure outranks a miss, so a run with both exits 1 even when misses are only reported.
    return m_failed ? 1 : m_missed && !missesReported ? 2 : 0;
}

} // namespace bench
