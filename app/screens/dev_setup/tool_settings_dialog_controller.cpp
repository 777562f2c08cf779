/*
 * Hands the heading to the shared base; setEditors supplies the rows.
 */
#include "screens/dev_setup/tool_settings_dialog_controller.h"

ToolSettingsDialogController::ToolSettingsDialogController(ToolDialogHeading heading, QObject* parent)
    : ToolDialogController(std::move(heading), parent), m_editors(this) {}
