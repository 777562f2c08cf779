#include "utils/display_names.h"

namespace {
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool isExplicitBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isRightToLeft(QChar c) {
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return false;
    }
}
} // namespace

QString displayName(const QString& name) {
    QString shown;
    shown.reserve(name.size() + 2);
    bool rightToLeft = false;
    for (const QChar c : name) {
        if (isExplicitBidiControl(c.unicode()))
            continue;
        rightToLeft = rightToLeft || isRightToLeft(c);
        shown.append(c);
    }
    if (!rightToLeft)
        return shown;
    return QChar(kFirstStrongIsolate) + shown + QChar(kPopDirectionalIsolate);
}
