#include "shell/qml_dialog_presenter.h"

#include "shell/ui_shell.h"

#include <QJSEngine>

class QmlDialogPresenter::Model final : public QAbstractListModel {
public:
    enum Role { DialogIdRole = Qt::UserRole + 1, SourceRole, ControllerRole, DismissibleRole };

    struct Row {
        int id = 0;
        QUrl source;
        QPointer<QObject> controller;
        bool dismissible = true;
    };

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const Row& row = rows.at(index.row());
        switch (role) {
        case DialogIdRole:
            return row.id;
        case SourceRole:
            return row.source;
        case ControllerRole:
            return QVariant::fromValue(row.controller.data());
        case DismissibleRole:
            return row.dismissible;
        }
        return {};
    }
    QHash<int, QByteArray> roleNames() const override {
        return {{DialogIdRole, "dialogId"},
                {SourceRole, "source"},
                {ControllerRole, "controller"},
                {DismissibleRole, "dismissible"}};
    }

    void append(Row row) {
        beginInsertRows({}, int(rows.size()), int(rows.size()));
        rows.append(std::move(row));
        endInsertRows();
    }
    // Removes the row; none when the id is not open.
    std::optional<Row> remove(int id) {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id != id)
                continue;
            beginRemoveRows({}, i, i);
            Row row = rows.takeAt(i);
            endRemoveRows();
            return row;
        }
        return std::nullopt;
    }

    QList<Row> rows;
};

// What present() awaits: its dialog's answer filed. A frame that ends while it waits (its task
// dropped) takes itself off the list, so nothing resumes a frame that is gone.
class QmlDialogPresenter::AnswerFiled {
public:
    AnswerFiled(QmlDialogPresenter& presenter, int id) : m_presenter(&presenter), m_id(id) {}
    ~AnswerFiled() {
        if (m_presenter)
            m_presenter->m_waiting.remove(m_id);
    }
    // Moved when awaited: only the one in the frame takes itself off the list.
    AnswerFiled(AnswerFiled&& other) noexcept
        : m_presenter(std::exchange(other.m_presenter, nullptr)), m_id(other.m_id) {}
    AnswerFiled(const AnswerFiled&) = delete;
    AnswerFiled& operator=(const AnswerFiled&) = delete;
    AnswerFiled& operator=(AnswerFiled&&) = delete;

    bool await_ready() const { return m_presenter->m_answers.contains(m_id); }
    void await_suspend(std::coroutine_handle<> waiting) { m_presenter->m_waiting.insert(m_id, waiting); }
    void await_resume() const noexcept {}

private:
    QPointer<QmlDialogPresenter> m_presenter;
    int m_id;
};

QmlDialogPresenter::QmlDialogPresenter(QObject* parent)
    : DialogPresenter(parent), m_model(std::make_unique<Model>()) {}

QmlDialogPresenter::~QmlDialogPresenter() {
    // No event loop may come any more (the window is going, or the application): every caller
    // still waiting learns now, while everything is still here, that its dialog went unanswered,
    // and a dialog its caller asks for next is refused.
    m_closing = true;
    const QList<Model::Row> rows = m_model->rows;
    for (const Model::Row& row : rows) {
        if (!m_answers.contains(row.id))
            m_answers.insert(row.id, std::nullopt);
    }
    while (!m_waiting.isEmpty())
        resumeWaiting(m_waiting.constBegin().key());
    for (const Model::Row& row : rows)
        delete row.controller.data();
}

QmlDialogPresenter* QmlDialogPresenter::create(QQmlEngine*, QJSEngine*) {
    auto* presenter = qobject_cast<QmlDialogPresenter*>(&UiShell::current().dialogs());
    if (!presenter) {
        // A shell whose dialogs are answered elsewhere (a test's scripted presenter): the
        // dialog layer stays empty.
        return new QmlDialogPresenter(nullptr);
    }
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

QCoro::Task<std::optional<QVariant>> QmlDialogPresenter::present(DialogRequest request) {
    if (m_closing) {
        delete request.controller;
        co_return std::nullopt;
    }
    const int id = m_nextId++;
    if (request.controller) {
        request.controller->setParent(this);
        QJSEngine::setObjectOwnership(request.controller, QJSEngine::CppOwnership);
    }
    m_model->append(
        {id, QUrl(QStringLiteral("qrc:/Zevurar/") + request.view), request.controller, request.dismissible});
    Q_EMIT openCountChanged();
    // A dialog stays as long as its user likes: no time limit. Its answer resumes this frame
    // from the event loop, or the presenter's end does at once.
    co_await AnswerFiled(*this, id);
    co_return m_answers.take(id);
}

void QmlDialogPresenter::dismissAll() {
    while (!m_model->rows.isEmpty())
        dismiss(m_model->rows.last().id);
}

int QmlDialogPresenter::openCount() const { return int(m_model->rows.size()); }
QAbstractListModel* QmlDialogPresenter::model() const { return m_model.get(); }

void QmlDialogPresenter::close(int id, const QVariant& value) { finish(id, true, value); }
void QmlDialogPresenter::dismiss(int id) { finish(id, false, {}); }

void QmlDialogPresenter::finish(int id, bool answered, const QVariant& value) {
    // A second answer (a tap outside while the close button runs) finds the row gone.
    std::optional<Model::Row> row = m_model->remove(id);
    if (!row)
        return;
    m_answers.insert(id, answered ? std::optional<QVariant>(value) : std::nullopt);
    Q_EMIT openCountChanged();
    // Never inside the call that closed the dialog: the caller goes on once it has returned.
    QMetaObject::invokeMethod(
        this, [this, id] { resumeWaiting(id); }, Qt::QueuedConnection);
    // The view is gone with its row; its controller goes after the event that closed it.
    if (row->controller)
        row->controller->deleteLater();
}

void QmlDialogPresenter::resumeWaiting(int id) {
    if (const std::coroutine_handle<> waiting = m_waiting.take(id))
        waiting.resume();
}
