#include "shell/qml_dialog_presenter.h"

#include "shell/ui_shell.h"

#include "core/signal_wait.h"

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

namespace {
constexpr std::chrono::minutes kAnswerRecheck{10};
} // namespace

QmlDialogPresenter::QmlDialogPresenter(QObject* parent)
    : DialogPresenter(parent), m_model(std::make_unique<Model>()) {}

QmlDialogPresenter::~QmlDialogPresenter() {
    for (const Model::Row& row : std::as_const(m_model->rows))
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
    const int id = m_nextId++;
    if (request.controller) {
        request.controller->setParent(this);
        QJSEngine::setObjectOwnership(request.controller, QJSEngine::CppOwnership);
    }
    m_model->append(
        {id, QUrl(QStringLiteral("qrc:/Zevurar/") + request.view), request.controller, request.dismissible});
    emit openCountChanged();
    QPointer<QmlDialogPresenter> self(this);
    // A dialog stays as long as its user likes; the bounded wait only re-reads the answers, which
    // finish() files before it announces them, so an answer given between two waits is kept.
    while (self) {
        if (const auto filed = m_answers.find(id); filed != m_answers.end()) {
            const std::optional<QVariant> answer = filed.value();
            m_answers.erase(filed);
            co_return answer;
        }
        auto isThisDialog = [id](int finishedId, bool, const QVariant&) { return finishedId == id; };
        co_await awaitSignal(this, &QmlDialogPresenter::finished, kAnswerRecheck, isThisDialog);
    }
    co_return std::nullopt;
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
    emit openCountChanged();
    emit finished(id, answered, value);
    // The view is gone with its row; its controller goes after the event that closed it.
    if (row->controller)
        row->controller->deleteLater();
}
