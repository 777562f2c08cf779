#pragma once

#include <QString>

// An AppleScript string literal holding `text` verbatim: backslashes are doubled first, then
// every double quote is escaped, so no value can end the literal early.
QString appleScriptString(const QString& text);
