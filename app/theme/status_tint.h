#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The palette entry a status is drawn in: a name of the palette rather than a colour, so that the
// appearance picks the shade.
namespace StatusTint {
Q_NAMESPACE
QML_ELEMENT
enum class Tint { Secondary, Primary, Success, Warning };
Q_ENUM_NS(Tint)
} // namespace StatusTint
