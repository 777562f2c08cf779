#pragma once

#include <QCoroTask>
#include <QString>

// Whether a tool is installed, by its id. ToolInspector answers for the machine (command-line
// tools, the desktop applications, Chrome); tests answer with a fake.
class InstalledToolTest {
public:
    virtual ~InstalledToolTest() = default;
    virtual QCoro::Task<bool> toolIsInstalled(QString id) const = 0;

protected:
    InstalledToolTest() = default;
    InstalledToolTest(const InstalledToolTest&) = default;
    InstalledToolTest& operator=(const InstalledToolTest&) = default;
};
