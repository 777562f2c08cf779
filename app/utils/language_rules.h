#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

// The seven catalogue languages, in order; German is the fallback.
const QStringList& supportedLanguageCodes();

QString resolveSupportedLanguageCode(const QString& tag);
// The app's locale: the OS locale's supported language, no country or script.
QLocale resolveZevurarLocale(const QString& systemLocaleName = QLocale::system().name());
std::optional<QString> overviewLanguageCode(const std::optional<QString>& tag);
QString resolveOverviewLanguageFromAcceptLanguage(const std::optional<QString>& header);

enum class PlatformHomepageLanguage { de, en };

PlatformHomepageLanguage platformHomepageLanguageFromLocale(const QLocale& locale);
QString pathSegment(PlatformHomepageLanguage language);
