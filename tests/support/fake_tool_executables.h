#pragma once

#include "services/tools/tool_executables.h"

#include <QMap>
#include <QStringList>

// Answers each lookup from `paths` (none for an id it lacks) and records the ids asked for.
class FakeToolExecutables final : public ToolExecutables {
public:
    QMap<QString, QString> paths;
    QStringList asked;

    QCoro::Task<std::optional<QString>> resolve(QString id) override {
        asked.append(id);
        if (!paths.contains(id))
            co_return std::nullopt;
        const QString path = paths.value(id); // never co_return a member
        co_return path;
    }
    QCoro::Task<bool> commandExists(QString id) override {
        const std::optional<QString> path = co_await resolve(std::move(id));
        co_return path.has_value();
    }
};
