#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The editor extension installed into the editors found on this computer
// (CorvanaExtensionService); tests record the calls.
class EditorExtensionRollout {
public:
    using Progress = std::function<void(const QString&)>;

    virtual ~EditorExtensionRollout() = default;
    // Every editor found, or only `editorExecutables`; one line per editor that was found, and
    // every failure line holds "fehlgeschlagen".
    virtual QCoro::Task<QStringList> installInAvailableEditors(std::optional<QStringList> editorExecutables,
                                                               bool forceReinstall,
                                                               Progress onProgress) const = 0;

protected:
    EditorExtensionRollout() = default;
    EditorExtensionRollout(const EditorExtensionRollout&) = default;
    EditorExtensionRollout& operator=(const EditorExtensionRollout&) = default;
};
