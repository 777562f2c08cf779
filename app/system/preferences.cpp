#include "system/preferences.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSettings>

namespace {
// Values are stored with a type prefix so that a string "true" never reads as a boolean and
// an integer survives the INI round trip unchanged.
constexpr QLatin1StringView kString{"s:"};
constexpr QLatin1StringView kBool{"b:"};
constexpr QLatin1StringView kInt{"i:"};

std::optional<QString> typed(const QSettings& settings, const QString& key, QLatin1StringView prefix) {
    const QVariant raw = settings.value(key);
    if (!raw.isValid())
        return std::nullopt;
    const QString text = raw.toString();
    if (!text.startsWith(prefix))
        return std::nullopt;
    return text.mid(prefix.size());
}
} // namespace

namespace {
// No line the app writes for a kept key comes near this; longer ones are junk and skipped.
constexpr qint64 kMaxKeptLineBytes = 16 * 1024;

// Copies the lines of `keys` in the general section of the INI file `from` into a new file
// `to`, so that QSettings reads them with its own rules. One pass, one line in memory at a
// time, stopping once every key is found.
void copyKeptKeys(const QString& from, const QString& to, const QStringList& keys) {
    QFile source(from);
    if (keys.isEmpty() || !source.open(QIODevice::ReadOnly))
        return;
    QSet<QByteArray> wanted;
    for (const QString& key : keys)
        wanted.insert(key.toUtf8());
    QByteArray kept("[General]\n");
    bool general = true;
    bool skipping = false; // inside a line longer than the bound
    while (!wanted.isEmpty() && !source.atEnd()) {
        const QByteArray line = source.readLine(kMaxKeptLineBytes);
        const bool complete = line.endsWith('\n') || source.atEnd();
        if (skipping || !complete) {
            skipping = !complete;
            continue;
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            general = trimmed == "[General]";
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        const QByteArray key = trimmed.left(equals).trimmed();
        if (!general || equals <= 0 || !wanted.contains(key))
            continue;
        wanted.remove(key);
        kept += trimmed + '\n';
    }
    if (kept.count('\n') == 1)
        return;
    QSaveFile target(to);
    if (target.open(QIODevice::WriteOnly) && target.write(kept) == kept.size())
        target.commit();
}

// Runs before QSettings opens the file, which would otherwise parse all of it first.
void setAsideIfOversized(const QString& filePath, qint64 maxFileBytes, const QStringList& keptKeys) {
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() <= maxFileBytes)
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = filePath + QStringLiteral(".oversized-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = filePath + QStringLiteral(".oversized-") + stamp + u'-' + QString::number(n);
    if (QFile::rename(filePath, aside)) {
        qWarning().noquote() << "Preferences file of" << info.size() << "bytes is larger than" << maxFileBytes
                             << "bytes; set aside as" << aside << "and starting with empty preferences";
        copyKeptKeys(aside, filePath, keptKeys);
        return;
    }
    // A folder that refuses the rename refuses the rewrites too, so the file costs one read.
    qWarning().noquote() << "Preferences file of" << info.size() << "bytes is larger than" << maxFileBytes
                         << "bytes and could not be set aside";
}
} // namespace

SettingsPreferences::SettingsPreferences(const QString& filePath, qint64 maxFileBytes,
                                         const QStringList& keptKeys)
    : m_settings((setAsideIfOversized(filePath, maxFileBytes, keptKeys),
                  std::make_unique<QSettings>(filePath, QSettings::IniFormat))) {}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QString> SettingsPreferences::getString(const QString& key) const {
    return typed(*m_settings, key, kString);
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const {
    const auto text = typed(*m_settings, key, kBool);
    if (!text)
        return std::nullopt;
    return *text == QLatin1String("1");
}

std::optional<qint64> SettingsPreferences::getInt(const QString& key) const {
    const auto text = typed(*m_settings, key, kInt);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

void SettingsPreferences::setString(const QString& key, const QString& value) {
    m_settings->setValue(key, kString + value);
    flush();
}

void SettingsPreferences::setBool(const QString& key, bool value) {
    m_settings->setValue(key, kBool + QLatin1String(value ? "1" : "0"));
    flush();
}

void SettingsPreferences::setInt(const QString& key, qint64 value) {
    m_settings->setValue(key, kInt + QString::number(value));
    flush();
}

void SettingsPreferences::remove(const QString& key) {
    m_settings->remove(key);
    flush();
}

bool SettingsPreferences::contains(const QString& key) const { return m_settings->contains(key); }

QStringList SettingsPreferences::keys() const { return m_settings->allKeys(); }

void SettingsPreferences::flush() {
    if (!m_holding)
        m_settings->sync();
}

void SettingsPreferences::writeTogether(const std::function<void(Preferences&)>& writes) {
    if (m_holding) {
        writes(*this);
        return;
    }
    m_holding = true;
    try {
        writes(*this);
    } catch (...) {
        // What was set before the failure is kept, as single writes would have kept it.
        m_holding = false;
        m_settings->sync();
        throw;
    }
    m_holding = false;
    m_settings->sync();
}

QString SettingsPreferences::filePath() const { return m_settings->fileName(); }
