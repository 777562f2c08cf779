#pragma once
// The shape every benchmark shares: rounds in which the sides take turns at going first, each
// figure judged by the median of its per-round values against its goal, printed with the range
// of those values and the machine's load, and an exit code that says whether the goals were met.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
QString loadAverage();

double median(QList<double> values);

// The round's order of the sides: the first side goes first in even rounds, the others in odd
// ones, so that no side always meets the warmer caches or the quieter moment of the machine.
bool firstSideFirst(int round);

// Runs every side once in `round`'s order: as given in even rounds, reversed in odd ones.
void inRoundOrder(int round, const QList<std::function<void()>>& sides);

// How many rounds to take: `--rounds N`, else `ciRounds` with `--ci` (CI's short run), else
// `rounds`; never fewer than `least`, as a median of fewer says little.
int roundsFromArguments(const QStringList& arguments, int rounds, int ciRounds, int least = 5);
bool ciRun(const QStringList& arguments);

// The figures of one run and their goals. Exit codes: 0 every goal met, 2 a goal missed, 1 the
// work was not done (a count short, a program that did not start): then nothing was measured.
// With ZEVURAR_BENCH_MISSES=report (CI) a missed goal is printed and exits 0.
class Verdict {
public:
    enum class Bound { atMost, atLeast };

    explicit Verdict(QString bench);

    // One round's figures as a line, with the load at its end.
    void round(int index, int rounds, const QString& figures);

    // A figure from its per-round values (ratios mostly), judged by their median.
    void judge(const QString& figure, const QList<double>& perRound, Bound bound, double goal,
               const QString& unit = QString());

    // The run could not do the work it measures; its figures mean nothing.
    void failed(const QString& why);
    bool hasFailed() const { return m_failed; }

    // Prints every goal with its median, range and verdict, then the load; the exit code.
    int finish();

private:
    QString m_bench;
    QStringList m_lines;
    bool m_missed = false;
    bool m_failed = false;
};

} // namespace bench
