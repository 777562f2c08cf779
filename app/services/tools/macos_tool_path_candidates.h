#pragma once

#include "system/system_paths.h"

#include <QString>
#include <QStringList>
#include <functional>

using PathJoiner = std::function<QString(const QStringList& parts)>;

// Where IntelliJ IDEA's launcher may live on a Mac: the known bundle names in the system and
// the user's Applications folder, every other "IntelliJ IDEA*.app" found there, then the
// Toolbox script. No path appears twice. `paths` maps the system folder.
QStringList macosJetBrainsIdeaCandidates(const QString& home, const PathJoiner& joinAll,
                                         const SystemPaths& paths);
