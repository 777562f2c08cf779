#pragma once

#include <QString>

// `text` as one bash word: wrapped in single quotes, each single quote inside written as '\''.
// No character of the value can change the command it goes into.
QString shellQuote(const QString& text);
