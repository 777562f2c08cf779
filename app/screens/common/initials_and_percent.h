#pragma once

#include "models/tool_install_progress.h"

#include <QList>
#include <QString>

// Figures several views show the same way: the letters of a picture's placeholder and the
// percentage of a step list. They keep the namespace of the projects section's rules, where
// they were first needed.
namespace project_overview {

// Two letters for a picture's placeholder: the first letters of the first two ASCII words, or
// the first two characters of a single word, upper-cased; "CV" when there is no word.
QString initialsFrom(const QString& text);
// The initials of the name, or of the slug when the name is blank.
QString projectInitials(const QString& name, const QString& slug);

// Steps done, failed or skipped over all steps, and the whole percent nearest to it (halves
// away from zero).
double stepFraction(const QList<InstallProgressStep>& steps);
int stepPercent(const QList<InstallProgressStep>& steps);
int roundedPercent(int finished, int total);

} // namespace project_overview
