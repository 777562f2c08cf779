#pragma once

#include <QString>
#include <QStringList>

// A value as one single-quoted bash word: every single quote inside becomes '\'' so that no
// character of it can end the word or change the command around it.
QString quoteShellWord(const QString& value);
// Each value quoted, joined with single spaces.
QString quoteShellWords(const QStringList& values);
