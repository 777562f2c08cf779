#pragma once

#include "models/developer_tool_status.h"

#include <QList>
#include <QString>
#include <optional>

enum class ToolCheckItemStatus { pending, checking, installed, updateAvailable, missing, unavailable };

// "ToolCheckItemStatus.<value>".
QString textForm(ToolCheckItemStatus status);

// One row of the check with progress.
struct ToolCheckItem {
    QString name;
    QString executable;
    ToolCheckItemStatus status = ToolCheckItemStatus::pending;
    // Set once the row's check has finished.
    std::optional<DeveloperToolStatus> result;

    // The row status a finished check shows.
    static ToolCheckItemStatus statusFor(const DeveloperToolStatus& result);
    friend bool operator==(const ToolCheckItem&, const ToolCheckItem&) = default;
};

// One event of the check with progress: every row as it stood at that moment.
struct ToolCheckProgress {
    QList<ToolCheckItem> items;
    bool done = false;

    // The results of the rows that have one, in row order.
    QList<DeveloperToolStatus> completedTools() const;
    friend bool operator==(const ToolCheckProgress&, const ToolCheckProgress&) = default;
};
