#include "screens/dev_setup/tool_settings_dialog_controller.h"

ToolSettingsDialogController::ToolSettingsDialogController(ToolDialogHeading heading, QObject* parent)
    : QObject(parent), m_heading(std::move(heading)), m_editors(this) {}
