#pragma once

#include "system/process_runner.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Finds a command the way remote development looks for its outside tools: the first of the
// fixed candidate files that exists, else the first line of `which <name>` (run without a
// shell, on the runner's PATH) for each name in turn. Never fails: none when nothing is found.
struct ExecutableLookup {
    QStringList candidates;
    QStringList whichNames;
    // The line `which` prints must name an existing file too.
    bool requireWhichResultExists = false;
    std::chrono::milliseconds whichTimeout{std::chrono::seconds(15)};

    QCoro::Task<std::optional<QString>> find(const ProcessRunner& runner) const;
};
