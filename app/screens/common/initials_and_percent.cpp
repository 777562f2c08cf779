#include "screens/common/initials_and_percent.h"

#include <algorithm>
#include <cmath>

namespace project_overview {

QString initialsFrom(const QString& text) {
    // Words are runs of ASCII letters and digits; this runs once per card of a list of tens of
    // thousands, so it scans the text once instead of splitting it.
    const auto inWord = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
    };
    const qsizetype length = text.size();
    qsizetype firstStart = -1;
    qsizetype firstLength = 0;
    qsizetype at = 0;
    while (at < length) {
        while (at < length && !inWord(text.at(at)))
            ++at;
        if (at >= length)
            break;
        if (firstStart >= 0)
            return (QString(text.at(firstStart)) + text.at(at)).toUpper();
        firstStart = at;
        while (at < length && inWord(text.at(at)))
            ++at;
        firstLength = at - firstStart;
    }
    if (firstStart < 0)
        return QStringLiteral("CV");
    return text.mid(firstStart, std::min<qsizetype>(firstLength, 2)).toUpper();
}

QString projectInitials(const QString& name, const QString& slug) {
    return initialsFrom(name.trimmed().isEmpty() ? slug : name);
}

int roundedPercent(int finished, int total) {
    if (total <= 0)
        return 0;
    // std::lround rounds halves away from zero.
    return int(std::lround(double(finished) * 100.0 / double(total)));
}

namespace {
int finishedSteps(const QList<InstallProgressStep>& steps) {
    return int(std::count_if(steps.begin(), steps.end(), [](const InstallProgressStep& step) {
        return step.status == InstallProgressStepStatus::done ||
               step.status == InstallProgressStepStatus::failed ||
               step.status == InstallProgressStepStatus::skipped;
    }));
}
} // namespace

double stepFraction(const QList<InstallProgressStep>& steps) {
    return steps.isEmpty() ? 0.0 : double(finishedSteps(steps)) / double(steps.size());
}

int stepPercent(const QList<InstallProgressStep>& steps) {
    return roundedPercent(finishedSteps(steps), int(steps.size()));
}

} // namespace project_overview
