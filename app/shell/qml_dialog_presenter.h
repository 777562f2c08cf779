#pragma once

#include "shell/dialog_presenter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <memory>

class QJSEngine;
class QQmlEngine;

// The production presenter: a list of open dialogs that the root view's dialog layer shows,
// newest on top. The layer answers through close() and dismiss().
class QmlDialogPresenter final : public DialogPresenter {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dialogs)
    QML_SINGLETON
    Q_PROPERTY(QAbstractListModel* model READ model CONSTANT FINAL)
public:
    explicit QmlDialogPresenter(QObject* parent);
    ~QmlDialogPresenter() override;

    static QmlDialogPresenter* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    QCoro::Task<std::optional<QVariant>> present(DialogRequest request) override;
    void dismissAll() override;
    int openCount() const override;
    QAbstractListModel* model() const;

    // The dialog `id` closes with `value`.
    Q_INVOKABLE void close(int id, const QVariant& value);
    // The dialog `id` closes without an answer.
    Q_INVOKABLE void dismiss(int id);

private:
    class Model;
    class AnswerFiled;
    void finish(int id, bool answered, const QVariant& value);
    void resumeWaiting(int id);

    std::unique_ptr<Model> m_model;
    // Answers of closed dialogs until their present() takes them (none: dismissed).
    QHash<int, std::optional<QVariant>> m_answers;
    // The callers suspended until their dialog's answer is filed.
    QHash<int, std::coroutine_handle<>> m_waiting;
    bool m_closing = false;
    int m_nextId = 1;
};
