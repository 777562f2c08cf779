#pragma once

#include "models/developer_tool_status.h"
#include "models/git_identity.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Which check answers for a catalogue row.
enum class ToolCheckKind {
    generic,
    desktopApp,
    docker,
    chrome,
    codeServer,
    git,
    asdf,
    commandLineTool,
    asdfPlugin,
    editorExtension,
    androidSdk,
    xcodeCommandLineTools,
    xcode,
};

// One row of the fixed tool catalogue. The German texts are shown as they are and matched
// letter for letter by the message functions.
struct ToolCatalogueRow {
    QString name;
    QString executable;
    DeveloperToolCategory category = DeveloperToolCategory::system;
    bool required = false;
    // The label of the main action while the tool is missing.
    QString installLabel;
    QString installHint;
    ToolCheckKind kind = ToolCheckKind::generic;
    // asdf's name of the plug-in, for the plug-in rows.
    QString pluginName;

    // What every check of this row starts from: the row's identity, texts and required flag,
    // the main action enabled, nothing found yet. A check then sets only what it found.
    DeveloperToolStatus baseStatus() const;
};

// One catalogue entry ready to run: its identity and the check that answers for it.
struct ToolCheckEntry {
    using Check = std::function<QCoro::Task<DeveloperToolStatus>()>;
    QString name;
    QString executable;
    DeveloperToolCategory category = DeveloperToolCategory::system;
    Check check;
};

// The catalogue's entries for a check run. ToolChecks builds them for the machine; tests answer
// with scripted checks.
class ToolCheckCatalogue {
public:
    virtual ~ToolCheckCatalogue() = default;
    // The catalogue in its order, each entry with the check that answers for it. Each call
    // builds new entries.
    virtual QList<ToolCheckEntry> entries(std::optional<GitIdentity> expectedGitIdentity) = 0;

protected:
    ToolCheckCatalogue() = default;
    ToolCheckCatalogue(const ToolCheckCatalogue&) = default;
    ToolCheckCatalogue& operator=(const ToolCheckCatalogue&) = default;
};

// The 27 developer tools the app knows, in the order of every full check and every list.
class ToolCatalogue {
public:
    static const QList<ToolCatalogueRow>& rows();
    static std::optional<ToolCatalogueRow> row(const QString& executable);
    // Rows 13 to 23, the part of the catalogue shared with other platforms.
    static QList<ToolCatalogueRow> sharedRows();
    static QStringList executables();
    // The starting status of a check bound to one tool; its id must be a catalogue row.
    static DeveloperToolStatus baseStatus(const QString& executable);

    // The status a check that failed leaves for its row: missing, hint equal to the name.
    static DeveloperToolStatus fallbackStatus(const QString& name, const QString& executable,
                                              DeveloperToolCategory category);
};
