#pragma once

#include <QString>
#include <optional>

// One editor's state of the platform's editor extension.
struct EditorExtensionStatus {
    // "code", "cursor", "antigravity" or "code-server".
    QString editor;
    bool cliFound = false;
    bool extensionInstalled = false;
    // The editor's command-line tool, when found.
    std::optional<QString> cliPath;

    friend bool operator==(const EditorExtensionStatus&, const EditorExtensionStatus&) = default;
};
