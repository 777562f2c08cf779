#pragma once

#include <QString>

enum class PluralForm { one, few, many, other };

// The plural form a count takes in a language. Exactly 1 is the one form everywhere; Polish
// sorts every other integer into few or many by its last digits; the other languages use
// the other form for every count but 1, zero included.
PluralForm pluralFormFor(const QString& languageCode, qint64 count);
