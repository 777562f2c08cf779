#include "services/install/startup_file_script.h"

#include "utils/resource_text.h"

QString startupFileHelpersScript() {
    return serviceScript(QStringLiteral("install/startup_file_helpers.sh"));
}
