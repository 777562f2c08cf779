#include "utils/shell_quote.h"

QString shellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString shellQuoteAll(const QStringList& values) {
    QStringList words;
    words.reserve(values.size());
    for (const auto& value : values)
        words.append(shellQuote(value));
    return words.join(QLatin1Char(' '));
}
