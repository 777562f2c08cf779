#include "utils/semver.h"

QList<qint64> parseSemverParts(const QString& version) {
    QList<qint64> parts;
    for (const auto& piece : version.split(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 value = piece.trimmed().toLongLong(&ok, 10);
        parts.append(ok ? value : 0);
    }
    return parts;
}

int compareSemver(const QString& a, const QString& b) {
    const auto left = parseSemverParts(a);
    const auto right = parseSemverParts(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 l = i < left.size() ? left[i] : 0;
        const qint64 r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}
