#pragma once

#include <QCoroTask>
#include <QString>

// Whether a catalogue tool is (still) installed, by the tool's own catalogue check. ToolChecks
// answers for the machine; tests answer with a fake.
class InstalledToolCheck {
public:
    virtual ~InstalledToolCheck() = default;
    // False for a tool the catalogue lacks.
    virtual QCoro::Task<bool> toolStillInstalled(QString executable) = 0;

protected:
    InstalledToolCheck() = default;
    InstalledToolCheck(const InstalledToolCheck&) = default;
    InstalledToolCheck& operator=(const InstalledToolCheck&) = default;
};
