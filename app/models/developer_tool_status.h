#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

enum class DeveloperToolCategory {
    system,
    remoteDevelopment,
    asdfPlugin,
    versionManager,
    mobile,
    aiApp,
    aiTerminal,
    ide
};

// The bare value name ("aiTerminal"), which is also the JSON form.
QString developerToolCategoryName(DeveloperToolCategory category);
// "DeveloperToolCategory.<value>".
QString textForm(DeveloperToolCategory category);
// The first category whose name equals `name` exactly; `system` when none does.
DeveloperToolCategory developerToolCategoryFromName(const QString& name);

// What one check found out about one catalogue tool. Keyed everywhere by `executable`.
// The German labels are matched letter for letter by the message functions.
struct DeveloperToolStatus {
    QString name;
    QString executable;
    DeveloperToolCategory category = DeveloperToolCategory::system;
    QString installLabel;
    bool installed = false;
    QString versionLabel;
    QString installHint;
    bool required = false;
    bool installEnabled = true;
    std::optional<QString> executablePath;
    std::optional<QString> infoText;
    bool needsAttention = false;
    QMap<QString, QString> metadata;

    // An update waits for the command-line tool or the editor extension; such a status keeps
    // `installed` false, so this flag is what tells it apart from a missing tool.
    bool hasUpdateAvailable() const;
    bool platformUnavailable() const;

    QJsonObject toJson() const;
    // Throws JsonTypeError when a key holds a value of the wrong kind; absent keys and nulls
    // take their defaults.
    static DeveloperToolStatus fromJson(const QJsonObject& json);

    friend bool operator==(const DeveloperToolStatus&, const DeveloperToolStatus&) = default;
};
