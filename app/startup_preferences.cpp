/*
 * Lays a map of held values over the real store. Until commit(), writes and removals go only into
 * the map, and reads ask the map before the store. commit() replays the map into the store as one
 * group and ends the holding, after which every call reaches the store directly.
 */
#include "startup_preferences.h"

#include <utility>

StartupPreferences::StartupPreferences(Preferences& store) : m_store(store) {}

// Null means the key is not held and the store decides. The pointer leads into the map, so it must
// not be kept across a write.
const QVariant* StartupPreferences::held(const QString& key) const {
    const auto it = m_held.constFind(key);
    return it == m_held.constEnd() ? nullptr : &it.value();
}

// A later write to the same key replaces the earlier one, so only the last value reaches the
// store.
void StartupPreferences::hold(const QString& key, QVariant value) { m_held.insert(key, std::move(value)); }

// A held value of another type reads as absent, as the store's typed reads do.
std::optional<QString> StartupPreferences::getString(const QString& key) const {
    if (const QVariant* value = held(key))
        return value->typeId() == QMetaType::QString ? std::optional<QString>(value->toString())
                                                     : std::nullopt;
    return m_store.getString(key);
}

std::optional<bool> StartupPreferences::getBool(const QString& key) const {
    if (const QVariant* value = held(key))
        return value->typeId() == QMetaType::Bool ? std::optional<bool>(value->toBool()) : std::nullopt;
    return m_store.getBool(key);
}

std::optional<qint64> StartupPreferences::getInt(const QString& key) const {
    // After setString("k", "7") this gives nothing, even when the store has a number under "k":
    // the held value hides it.
    if (const QVariant* value = held(key))
        return value->typeId() == QMetaType::LongLong ? std::optional<qint64>(value->toLongLong())
                                                      : std::nullopt;
    return m_store.getInt(key);
}

void StartupPreferences::setString(const QString& key, const QString& value) {
    if (!m_holding)
        return m_store.setString(key, value);
    hold(key, value);
}

void StartupPreferences::setBool(const QString& key, bool value) {
    if (!m_holding)
        return m_store.setBool(key, value);
    hold(key, value);
}

void StartupPreferences::setInt(const QString& key, qint64 value) {
    if (!m_holding)
        return m_store.setInt(key, value);
    // A qint64 is stored as LongLong, the type that getInt() and commit() test for.
    hold(key, QVariant::fromValue(value));
}

void StartupPreferences::remove(const QString& key) {
    if (!m_holding)
        return m_store.remove(key);
    // An invalid QVariant marks a removal. Merely dropping the entry would let the store's old
    // value show through again.
    hold(key, QVariant());
}

bool StartupPreferences::contains(const QString& key) const {
    if (const QVariant* value = held(key))
        return value->isValid();
    return m_store.contains(key);
}

// Each key comes once: with a and b in the store, a held as removed, b as changed and c as new,
// the first loop adds nothing and the second adds b and c.
QStringList StartupPreferences::keys() const {
    QStringList keys;
    for (const QString& key : m_store.keys()) {
        if (!m_held.contains(key))
            keys.append(key);
    }
    for (auto it = m_held.constBegin(); it != m_held.constEnd(); ++it) {
        if (it.value().isValid())
            keys.append(it.key());
    }
    return keys;
}

void StartupPreferences::writeTogether(const std::function<void(Preferences&)>& writes) {
    // While holding, the writes just land in the map; the grouping in the store comes with
    // commit().
    if (m_holding)
        return writes(*this);
    m_store.writeTogether(writes);
}

void StartupPreferences::commit() {
    if (!m_holding)
        return;
    m_holding = false;
    // Emptied before the replay, so reads from here on go to the store.
    const QMap<QString, QVariant> held = std::exchange(m_held, {});
    if (held.isEmpty())
        return;
    m_store.writeTogether([&held](Preferences& store) {
        for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
            const QVariant& value = it.value();
            switch (value.typeId()) {
            case QMetaType::QString:
                store.setString(it.key(), value.toString());
                break;
            case QMetaType::Bool:
                store.setBool(it.key(), value.toBool());
                break;
            case QMetaType::LongLong:
                store.setInt(it.key(), value.toLongLong());
                break;
            // Removal marks end up here, as an invalid QVariant has none of the three types.
            default:
                store.remove(it.key());
                break;
            }
        }
    });
}
