#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Asks the user for a folder. Production shows the toolkit's folder dialog; tests answer
// without a screen.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // The chosen folder as an absolute path, or none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString initialFolder, QString prompt) = 0;
};
