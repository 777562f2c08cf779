#include "utils/language_rules.h"

const QStringList& supportedLanguageCodes() {
    static const QStringList codes{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
                                   QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("nl"),
                                   QStringLiteral("pl")};
    return codes;
}

namespace {
std::optional<QString> primaryLanguage(const QString& tag) {
    // Cut at the first separator by hand: a regular expression here costs the first frame its
    // compilation.
    const QString trimmed = tag.trimmed().toLower();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed.at(end) != QLatin1Char('-') && trimmed.at(end) != QLatin1Char('_'))
        ++end;
    const QString primary = trimmed.left(end);
    if (supportedLanguageCodes().contains(primary))
        return primary;
    return std::nullopt;
}
} // namespace

QString resolveSupportedLanguageCode(const QString& tag) {
    return primaryLanguage(tag).value_or(QStringLiteral("de"));
}

QLocale resolveZevurarLocale(const QString& systemLocaleName) {
    return QLocale(resolveSupportedLanguageCode(systemLocaleName));
}

std::optional<QString> overviewLanguageCode(const std::optional<QString>& tag) {
    return primaryLanguage(tag.value_or(QString()));
}

QString resolveOverviewLanguageFromAcceptLanguage(const std::optional<QString>& header) {
    if (!header || header->trimmed().isEmpty())
        return QStringLiteral("de");
    for (const QString& element : header->split(QLatin1Char(','))) {
        const QString range = element.section(QLatin1Char(';'), 0, 0).trimmed();
        if (const auto code = overviewLanguageCode(range))
            return *code;
    }
    return QStringLiteral("de");
}

PlatformHomepageLanguage platformHomepageLanguageFromLocale(const QLocale& locale) {
    return locale.language() == QLocale::German ? PlatformHomepageLanguage::de : PlatformHomepageLanguage::en;
}

QString pathSegment(PlatformHomepageLanguage language) {
    return language == PlatformHomepageLanguage::de ? QStringLiteral("de") : QStringLiteral("en");
}
