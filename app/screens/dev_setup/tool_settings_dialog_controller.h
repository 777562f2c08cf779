#pragma once

#include "screens/dev_setup/tool_dialog_controller.h"
#include "shell/row_list_model.h"
#include "theme/status_tint.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// One editor of an editor extension as the tool's settings list it.
struct ToolEditorRow {
    Q_GADGET
    Q_PROPERTY(QString editorId MEMBER editorId FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString status MEMBER status FINAL)
    Q_PROPERTY(QString picture MEMBER picture FINAL)
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(StatusTint::Tint tint MEMBER tint FINAL)

public:
    QString editorId;
    QString title;
    QString status;
    QString picture;
    QString icon;
    StatusTint::Tint tint = StatusTint::Tint::Secondary;

    bool operator==(const ToolEditorRow&) const = default;
};

// A tool's settings: what it is, its version and path, its state per editor for an editor
// extension, and whether it can be configured or uninstalled. Fixed when the dialog opens;
// revealing the path and asking to uninstall keep it open.
class ToolSettingsDialogController : public ToolDialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dev setup section")
    Q_PROPERTY(QString description MEMBER description CONSTANT FINAL)
    Q_PROPERTY(QString versionLabel MEMBER versionLabel CONSTANT FINAL)
    Q_PROPERTY(QString path MEMBER path CONSTANT FINAL)
    Q_PROPERTY(QString revealLabel MEMBER revealLabel CONSTANT FINAL)
    Q_PROPERTY(QString info MEMBER info CONSTANT FINAL)
    Q_PROPERTY(RowListModel* editors READ editors CONSTANT FINAL)
    Q_PROPERTY(bool canConfigure READ canConfigure CONSTANT FINAL)
    Q_PROPERTY(QString configureSubtitle MEMBER configureSubtitle CONSTANT FINAL)
    Q_PROPERTY(bool canUninstall MEMBER canUninstall CONSTANT FINAL)
    Q_PROPERTY(QString uninstallDescription MEMBER uninstallDescription CONSTANT FINAL)

public:
    static constexpr QLatin1StringView view{"DevSetup/ToolSettingsDialog.qml"};
    // How the dialog closed when it was not dismissed.
    enum class Answer { Configure, Closed };
    Q_ENUM(Answer)
    // What Configure opens.
    enum class Configure { None, Git, Gitlab, Versions };

    explicit ToolSettingsDialogController(ToolDialogHeading heading, QObject* parent = nullptr);

    RowListModel* editors() { return &m_editors; }
    const QList<ToolEditorRow>& editorList() const { return m_editors.rows(); }
    void setEditors(QList<ToolEditorRow> rows) { m_editors.setRows(std::move(rows)); }
    bool canConfigure() const { return configure != Configure::None; }

    QString description;
    QString versionLabel;
    QString path;
    QString revealLabel;
    QString info;
    Configure configure = Configure::None;
    QString configureSubtitle;
    bool canUninstall = false;
    QString uninstallDescription;
    // What the buttons that keep the dialog open do.
    std::function<void()> onReveal;
    std::function<void()> onUninstall;

    Q_INVOKABLE void reveal() {
        if (onReveal)
            onReveal();
    }
    Q_INVOKABLE void requestUninstall() {
        if (onUninstall)
            onUninstall();
    }
    // The flow asks the view to close the dialog (with the answer Closed).
    void requestClose() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();

private:
    GadgetListModel<ToolEditorRow> m_editors;
};
