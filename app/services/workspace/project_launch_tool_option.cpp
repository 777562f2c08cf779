#include "services/workspace/project_launch_tool_option.h"

const QList<ProjectLaunchToolOption>& projectLaunchToolOptions() {
    static const QList<ProjectLaunchToolOption> options{
        {QStringLiteral("Cursor"), QStringLiteral("cursor"), QStringLiteral("assets/tech-icons/cursor.png")},
        {QStringLiteral("Antigravity"), QStringLiteral("antigravity"),
         QStringLiteral("assets/tech-icons/antigravity.png")},
        {QStringLiteral("Claude Code Desktop"), QStringLiteral("claude-desktop"),
         QStringLiteral("assets/tech-icons/claude-code.png")},
        {QStringLiteral("Claude Code CLI"), QStringLiteral("claude"),
         QStringLiteral("assets/tech-icons/claude-code.png")},
        {QStringLiteral("ChatGPT Desktop"), QStringLiteral("codex-desktop"),
         QStringLiteral("assets/tech-icons/codex.png")},
        {QStringLiteral("Codex CLI"), QStringLiteral("codex"), QStringLiteral("assets/tech-icons/codex.png")},
        {QStringLiteral("VS Code"), QStringLiteral("code"), QStringLiteral("assets/tech-icons/vscode.png")},
        {QStringLiteral("IntelliJ IDEA Ultimate Edition"), QStringLiteral("idea"),
         QStringLiteral("assets/tech-icons/intellij-idea.png")},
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
