#pragma once

#include "system/preferences.h"

#include <QMap>
#include <QVariant>

class InMemoryPreferences final : public Preferences {
public:
    QMap<QString, QVariant> values;

    std::optional<QString> getString(const QString& key) const override {
        const auto v = values.value(key);
        return v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    std::optional<bool> getBool(const QString& key) const override {
        const auto v = values.value(key);
        return v.typeId() == QMetaType::Bool ? std::optional<bool>(v.toBool()) : std::nullopt;
    }
    std::optional<qint64> getInt(const QString& key) const override {
        const auto v = values.value(key);
        return v.typeId() == QMetaType::LongLong ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    }
    void setString(const QString& key, const QString& value) override { values.insert(key, value); }
    void setBool(const QString& key, bool value) override { values.insert(key, value); }
    void setInt(const QString& key, qint64 value) override { values.insert(key, QVariant::fromValue(value)); }
    void remove(const QString& key) override { values.remove(key); }
    bool contains(const QString& key) const override { return values.contains(key); }
    QStringList keys() const override { return values.keys(); }
};
