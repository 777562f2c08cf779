#pragma once

#include "services/tools/tool_commands.h"

#include <utility>

// Answers each run as `run` says (the program's id dropped: the callers under test run one
// program) and batch runs only when `batch` is set.
class ScriptedToolCommands final : public ToolCommands {
public:
    using Run = std::function<QCoro::Task<std::optional<QString>>(QStringList arguments)>;
    using Batch = std::function<QCoro::Task<std::optional<BatchRun>>()>;

    explicit ScriptedToolCommands(Run run, Batch batch = {})
        : m_run(std::move(run)), m_batch(std::move(batch)) {}

    QCoro::Task<std::optional<QString>> runCommand(QString, QStringList arguments) const override {
        return m_run(std::move(arguments));
    }
    QCoro::Task<std::optional<BatchRun>> batchRunner(QString) const override {
        if (m_batch)
            return m_batch();
        return none();
    }

private:
    static QCoro::Task<std::optional<BatchRun>> none() { co_return std::nullopt; }

    Run m_run;
    Batch m_batch;
};
