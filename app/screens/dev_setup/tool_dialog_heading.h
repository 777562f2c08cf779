#pragma once

#include <QString>

// What the header of a tool's dialog shows: the tool's picture (or its icon, tinted by whether it
// is installed) and its name.
struct ToolDialogHeading {
    QString name;
    QString picture;
    QString icon;
    bool installed = false;
};
