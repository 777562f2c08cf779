#pragma once

#include <QString>
#include <QStringList>

// `text` as one bash word: wrapped in single quotes, each single quote inside written as '\''.
// No character of the value can change the command it goes into.
QString shellQuote(const QString& text);
// Each value quoted as by shellQuote, joined with single spaces.
QString shellQuoteAll(const QStringList& values);
