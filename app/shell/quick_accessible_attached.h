#pragma once

#include <QAccessible>
#include <QQuickItem>
#include <QVariant>

// The item's `Accessible` attached object, when a view gave it accessibility properties (the
// attached object is a child of its item); none otherwise.
inline QObject* accessibleAttachedOf(const QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// Whether the object is made from the app's QML type `type` (a QML type's C++ class is named
// after it: "ZButton_QMLTYPE_12").
inline bool inheritsQmlType(const QObject* object, const char* type) {
    const QByteArray prefix = QByteArray(type) + "_QMLTYPE_";
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QByteArray(meta->className()).startsWith(prefix))
            return true;
    }
    return false;
}

// The role an attached object declares (NoRole without one).
inline QAccessible::Role accessibleRoleOf(const QObject* attached) {
    if (!attached)
        return QAccessible::NoRole;
    const QVariant role = attached->property("role");
    if (role.metaType() == QMetaType::fromType<QAccessible::Role>())
        return role.value<QAccessible::Role>();
    return QAccessible::Role(role.toInt());
}
