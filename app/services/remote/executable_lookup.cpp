#include "services/remote/executable_lookup.h"

#include <QFileInfo>

QCoro::Task<std::optional<QString>> ExecutableLookup::find(const ProcessRunner& runner) const {
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            co_return candidate;
    }
    for (const QString& name : whichNames) {
        ProcessRequest request;
        request.program = QStringLiteral("which");
        request.arguments = QStringList{name};
        request.timeout = whichTimeout;
        const ProcessResult result = co_await runner.run(std::move(request));
        if (!result.ok())
            continue;
        const QString line = result.outputText().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (line.isEmpty() || (requireWhichResultExists && !QFileInfo(line).isFile()))
            continue;
        co_return line;
    }
    co_return std::nullopt;
}
