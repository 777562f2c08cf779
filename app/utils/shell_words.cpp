#include "utils/shell_words.h"

QString quoteShellWord(const QString& value) {
    QString quoted = value;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString quoteShellWords(const QStringList& values) {
    QStringList words;
    words.reserve(values.size());
    for (const auto& value : values)
        words.append(quoteShellWord(value));
    return words.join(QLatin1Char(' '));
}
