#pragma once

#include <QMetaEnum>
#include <QVariant>
#include <optional>

// The answer of a dialog whose view closes with one value of the controller's Q_ENUM `Answer`
// (QML hands it over as a number): none when the dialog was dismissed or closed with anything
// that is not one of the enum's values, a text above all.
template <typename Answer> std::optional<Answer> enumAnswer(const std::optional<QVariant>& answer) {
    if (!answer)
        return std::nullopt;
    const QMetaType type = answer->metaType();
    const bool numeric = type == QMetaType::fromType<Answer>() || type.id() == QMetaType::Int ||
                         type.id() == QMetaType::Double || type.id() == QMetaType::LongLong;
    bool ok = false;
    const int value = numeric ? answer->toInt(&ok) : 0;
    if (!ok || !QMetaEnum::fromType<Answer>().valueToKey(value))
        return std::nullopt;
    return static_cast<Answer>(value);
}
