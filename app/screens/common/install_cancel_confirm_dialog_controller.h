#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The operation a cancel confirmation is about. Once it reports a change after which `over`
// holds, the question closes by itself (answering no): nothing is left to cancel.
struct CancelledOperation {
    // Calls `check` whenever the operation changes, while `context` lives.
    std::function<void(QObject* context, std::function<void()> check)> watch{};
    std::function<bool()> over{};

    // An operation that signals `changed()` when its state moves.
    template <typename Operation>
    static CancelledOperation of(Operation* operation, std::function<bool()> over) {
        QPointer<Operation> guarded(operation);
        return {[guarded](QObject* context, std::function<void()> check) {
                    if (guarded)
                        QObject::connect(guarded.data(), &Operation::changed, context, std::move(check));
                },
                std::move(over)};
    }
};

// The question before a long operation is cancelled.
class InstallCancelConfirmDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the flow that asks")
    Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
    // The operation ended while the question was open; the view closes it (also when this
    // happened before the view was made).
    Q_PROPERTY(bool withdrawn READ withdrawn NOTIFY withdrawnChanged FINAL)
public:
    static constexpr QLatin1StringView view{"Queue/InstallCancelConfirmDialog.qml"};
    explicit InstallCancelConfirmDialogController(QString title, CancelledOperation operation = {})
        : title(std::move(title)) {
        if (!operation.watch || !operation.over)
            return;
        operation.watch(this, [this, over = operation.over] {
            if (!m_withdrawn && over()) {
                m_withdrawn = true;
                Q_EMIT withdrawnChanged();
            }
        });
    }
    bool withdrawn() const { return m_withdrawn; }
    QString title;

Q_SIGNALS:
    void withdrawnChanged();

private:
    bool m_withdrawn = false;
};
