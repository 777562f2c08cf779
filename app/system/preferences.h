#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The per-user key-value store (user defaults on macOS). Values are typed on read: a key
// that holds another type reads as absent.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    // Runs `writes` against this store so that they reach storage together: a store that
    // rewrites a file per change rewrites it once for all of them.
    virtual void writeTogether(const std::function<void(Preferences&)>& writes) { writes(*this); }
};

class QSettings;

// QSettings in an INI file. Each write is flushed at once: QSettings replaces the file
// atomically, so a crash never leaves half-written settings.
class SettingsPreferences final : public Preferences {
public:
    // Far above anything the app writes itself. Every write rewrites the whole file, so a
    // larger one would stall the window on each change.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // A file larger than `maxFileBytes` is renamed aside to "<file>.oversized-<UTC time>" (and
    // logged), and the preferences start with only the `keptKeys` it held (the app's own
    // identity, which a new start must not lose), read line by line without loading the rest.
    explicit SettingsPreferences(const QString& filePath, qint64 maxFileBytes = kMaxFileBytes,
                                 const QStringList& keptKeys = {});
    ~SettingsPreferences() override;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, qint64 value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    QStringList keys() const override;
    void writeTogether(const std::function<void(Preferences&)>& writes) override;

    QString filePath() const;

private:
    void flush();

    std::unique_ptr<QSettings> m_settings;
    bool m_holding = false;
};
