#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Where a tool's executable is, by the tool's id. ExecutableResolver answers for the machine;
// tests answer with a fake.
class ToolExecutables {
public:
    virtual ~ToolExecutables() = default;
    // The executable's path; none when the tool is not found.
    virtual QCoro::Task<std::optional<QString>> resolve(QString id) = 0;
    virtual QCoro::Task<bool> commandExists(QString id) = 0;

protected:
    ToolExecutables() = default;
    ToolExecutables(const ToolExecutables&) = default;
    ToolExecutables& operator=(const ToolExecutables&) = default;
};
