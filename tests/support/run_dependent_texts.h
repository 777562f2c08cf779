#pragma once

#include <QStringList>

// Texts that differ from run to run because a test took them from the system (a free port), not
// because the app drew differently. Pictures for comparing cover every text that holds one, as
// they cover paths below the temporary folder (ScreenHarness::saveScreenshot).
inline QStringList& runDependentTexts() {
    static QStringList texts;
    return texts;
}
