#include "l10n/plural_rules.h"

PluralForm pluralFormFor(const QString& languageCode, qint64 count) {
    if (count == 1)
        return PluralForm::one;
    if (languageCode != QLatin1String("pl"))
        return PluralForm::other;
    // Unsigned, so that the lowest count still has a magnitude; the digits decide, not the sign.
    const quint64 magnitude = count < 0 ? 0 - static_cast<quint64>(count) : static_cast<quint64>(count);
    const quint64 lastDigit = magnitude % 10;
    const quint64 lastTwo = magnitude % 100;
    if (lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14))
        return PluralForm::few;
    return PluralForm::many;
}
