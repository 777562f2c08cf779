#include "services/workspace/project_launch_tool_option.h"

const QList<ProjectLaunchToolOption>& projectLaunchToolOptions() {
    static const QList<ProjectLaunchToolOption> options{
        {QStringLiteral("Cursor"), QStringLiteral("cursor"), QStringLiteral("assets/tools/cursor.svg")},
        {QStringLiteral("Antigravity"), QStringLiteral("antigravity"),
         QStringLiteral("assets/tools/antigravity.svg")},
        {QStringLiteral("Claude Code Desktop"), QStringLiteral("claude-desktop"),
         QStringLiteral("assets/tools/claude-code.svg")},
        {QStringLiteral("Claude Code CLI"), QStringLiteral("claude"),
         QStringLiteral("assets/tools/claude-code.svg")},
        {QStringLiteral("ChatGPT Desktop"), QStringLiteral("codex-desktop"),
         QStringLiteral("assets/tools/codex.svg")},
        {QStringLiteral("Codex CLI"), QStringLiteral("codex"), QStringLiteral("assets/tools/codex.svg")},
        {QStringLiteral("VS Code"), QStringLiteral("code"), QStringLiteral("assets/tools/vscode.svg")},
        {QStringLiteral("IntelliJ IDEA Ultimate Edition"), QStringLiteral("idea"),
         QStringLiteral("assets/tools/intellij-idea.svg")},
    };
    return options;
}

std::optional<ProjectLaunchToolOption> projectLaunchToolOption(const QString& executable) {
    for (const auto& option : projectLaunchToolOptions()) {
        if (option.executable == executable)
            return option;
    }
    return std::nullopt;
}
