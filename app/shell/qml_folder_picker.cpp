#include "shell/qml_folder_picker.h"

#include "core/fk_logger.h"
#include "system/signal_wait.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

QmlFolderPicker::QmlFolderPicker(QQmlEngine* engine, QQuickWindow* window, SystemPaths paths,
                                 std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), m_engine(engine), m_window(window), m_paths(std::move(paths)), m_limit(limit) {}

std::unique_ptr<QObject> QmlFolderPicker::createDialog() const {
    if (!m_engine)
        return nullptr;
    // Made without a URL: Qt 6.4 leaves a component made with an empty one in an error state
    // that setData() does not clear, and create() then answers nothing.
    QQmlComponent component(m_engine.data());
    component.setData(QByteArrayLiteral("import QtQuick.Dialogs\nFolderDialog {}\n"), QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog)
        FkLogger::warning(QStringLiteral("[shell] The folder dialog is not available: ") +
                          component.errorString());
    return dialog;
}

QCoro::Task<std::optional<QString>> QmlFolderPicker::chooseFolder(QString initialFolder, QString prompt) {
    if (!m_engine || m_busy)
        co_return std::nullopt;
    std::unique_ptr<QObject> dialog = createDialog();
    if (!dialog)
        co_return std::nullopt;
    QPointer<QmlFolderPicker> self(this);
    m_busy = true;
    m_open = dialog.get();
    dialog->setProperty("title", prompt);
    // A workspace root not made yet: its parent would do as well, but the home folder is where
    // a user expects to start choosing one.
    const QString start =
        !initialFolder.isEmpty() && QDir(initialFolder).exists() ? initialFolder : m_paths.home();
    if (!start.isEmpty() && QDir(start).exists())
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(start));
    if (m_window)
        dialog->setProperty("parentWindow", QVariant::fromValue(m_window.data()));
    connect(dialog.get(), SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(dialog.get(), SIGNAL(rejected()), this, SLOT(onRejected()));
    // The dialog's popup hands the focus to the window's root as it closes: the control that
    // opened it (a menu's button) gets it back, as from one of our own dialogs.
    const QPointer<QQuickItem> opener = m_window ? m_window->activeFocusItem() : nullptr;
    QMetaObject::invokeMethod(dialog.get(), "open");

    const auto accepted = co_await awaitSignal(this, &QmlFolderPicker::dialogFinished, m_limit);
    if (!self)
        co_return std::nullopt;
    m_busy = false;
    m_open.clear();
    const bool chose = accepted && *accepted;
    if (!chose)
        QMetaObject::invokeMethod(dialog.get(), "close");
    const QUrl chosen = chose ? dialog->property("selectedFolder").toUrl() : QUrl();
    dialog.reset();
    if (opener && opener->isVisible() && opener->isEnabled())
        opener->forceActiveFocus(Qt::OtherFocusReason);
    if (!chose)
        co_return std::nullopt;
    if (!chosen.isLocalFile())
        co_return std::nullopt;
    co_return chosen.toLocalFile();
}
