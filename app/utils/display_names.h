#pragma once

#include <QString>

// A name that comes from outside (an organization, a project, a user) as the screens show it.
// Explicit bidirectional controls (embeddings, overrides, isolates and their ends) are taken
// out: a name could use them to show itself reversed ("png.exe") or to reorder the text around
// it. A name that still holds right-to-left text is set in its own isolate (FSI … PDI), so it
// stays in one piece and leaves the order of its neighbours alone; any other name is returned
// as it is, so screen readers and searches see the same text.
QString displayName(const QString& name);
