#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

// What a flow asks for when it shows a modal dialog: which view (a QML file of app/screens or
// app/widgets, named without the suffix) and the controller object it shows. The presenter
// takes ownership of the controller and deletes it when the dialog has closed.
struct DialogRequest {
    QString view;
    QObject* controller = nullptr;
    // A tap outside the card closes the dialog (answering none) unless this is false.
    bool dismissible = true;
};

// Modal dialogs that a flow can await. QML implements it (QmlDialogPresenter and the dialog
// layer of the root view); tests answer it with a scripted fake. Only one answer counts.
class DialogPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged FINAL)
public:
    using QObject::QObject;

    // Shows the dialog and completes when it closes: with the value it closed with, or none
    // when it was dismissed (close button, a tap outside, clearing the routes).
    virtual QCoro::Task<std::optional<QVariant>> present(DialogRequest request) = 0;
    // Closes every open dialog, each answering none.
    virtual void dismissAll() = 0;
    virtual int openCount() const = 0;

Q_SIGNALS:
    void openCountChanged();
};
