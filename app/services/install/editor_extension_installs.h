#pragma once

#include "models/tool_install_session.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

// The editor extension's part in installs: an editor's install ends by installing it, and
// removing it is a session of its own. CorvanaExtensionTool answers for the machine; tests
// answer with a fake.
class EditorExtensionInstalls {
public:
    virtual ~EditorExtensionInstalls() = default;

    // Installs into the given editors, replacing an installed copy; its progress texts go to
    // `report` as they are while `cancelled` answers false; one result text per editor.
    virtual QCoro::Task<QStringList>
    installCorvanaExtensionWithProgress(std::function<void(const QString&)> report, QStringList editors,
                                        std::function<bool()> cancelled) const = 0;
    // Running from the moment of the call.
    virtual ToolInstallSession uninstallCorvanaExtension() = 0;

protected:
    EditorExtensionInstalls() = default;
    EditorExtensionInstalls(const EditorExtensionInstalls&) = default;
    EditorExtensionInstalls& operator=(const EditorExtensionInstalls&) = default;
};
