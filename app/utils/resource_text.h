#pragma once

#include <QString>

// The text of a script or page the library carries in its resources (kept as a file of its own
// beside the code that uses it), read as UTF-8. A missing resource is a fault of the build, not
// of the machine: it throws std::logic_error.
QString resourceText(const QString& path);

// resourceText of a service's script: `relativePath` below app/services ("cli/x.sh").
QString serviceScript(const QString& relativePath);
