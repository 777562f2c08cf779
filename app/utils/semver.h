#pragma once

#include <QList>
#include <QString>

// Dotted version comparison shared by every version check: pieces split at ".", each read
// as a decimal integer (0 when it is none), missing positions counting as 0.
QList<qint64> parseSemverParts(const QString& version);
// Negative when `a` is older than `b`, zero when equal, positive when newer.
int compareSemver(const QString& a, const QString& b);
