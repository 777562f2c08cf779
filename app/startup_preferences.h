#pragma once

#include "system/preferences.h"

#include <QMap>
#include <QString>
#include <QVariant>

// The preferences the services see while the app starts. Writes are held in memory (reads see
// them at once) until commit(), which hands them all to the store in one write; from then on
// every call goes straight to the store. Start-up writes defaults on every launch, and each
// store write rewrites the whole file, which is no work for the moments before the first frame.
class StartupPreferences final : public Preferences {
public:
    explicit StartupPreferences(Preferences& store);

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

    // Writes what is held (nothing when nothing changed) and stops holding. Idempotent.
    void commit();

private:
    // A held removal is a key with an invalid value.
    const QVariant* held(const QString& key) const;
    void hold(const QString& key, QVariant value);

    Preferences& m_store;
    QMap<QString, QVariant> m_held;
    bool m_holding = true;
};
