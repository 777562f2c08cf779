/*
 * Lets a test play the user: a flow's coroutine waits in present() until the test closes its
 * dialog. Both sides meet in finish(), which stores the outcome under the dialog's id and then
 * emits closed to wake the waiting coroutine. An id is the entry's position in shown plus one, so
 * entries must keep their places.
 */
#pragma once

#include "shell/dialog_presenter.h"

#include "system/signal_wait.h"

#include <QHash>
#include <QList>

// Answers the dialogs a flow presents as the test says: each request is recorded and stays
// open until answer() or dismiss() (or dismissAll()) closes it.
class ScriptedDialogPresenter final : public DialogPresenter {
    Q_OBJECT
public:
    struct Shown {
        int id = 0;
        QString view;
        QPointer<QObject> controller;
        bool open = true;
    };

    QList<Shown> shown;

    QCoro::Task<std::optional<QVariant>> present(DialogRequest request) override {
        const int id = int(shown.size()) + 1;
        if (request.controller)
            request.controller->setParent(this);
        shown.append({id, request.view, request.controller, true});
        Q_EMIT openCountChanged();
        QPointer<ScriptedDialogPresenter> self(this);
        // The outcome is looked up before each wait, so a dialog already closed by a slot of
        // openCountChanged is not waited for.
        while (self) {
            if (answers.contains(id))
                co_return answers.take(id);
            auto isThisDialog = [id](int closedId, bool, const QVariant&) { return closedId == id; };
            co_await awaitSignal(this, &ScriptedDialogPresenter::closed, std::chrono::minutes(1),
                                 isThisDialog);
        }
        co_return std::nullopt;
    }
    void dismissAll() override {
        for (const Shown& entry : std::as_const(shown))
            if (entry.open)
                finish(entry.id, false, {});
    }
    int openCount() const override {
        return int(std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.open; }));
    }

    void answer(int id, const QVariant& value) { finish(id, true, value); }
    void dismiss(int id) { finish(id, false, {}); }

Q_SIGNALS:
    void closed(int id, bool answered, QVariant value);

private:
    QHash<int, std::optional<QVariant>> answers;

    void finish(int id, bool answered, const QVariant& value) {
        if (id < 1 || id > shown.size() || !shown[id - 1].open)
            return;
        shown[id - 1].open = false;
        // Stored before the signals, because present() looks here once closed wakes it. A
        // dismissal is stored as an empty optional, so contains() finds it too.
        answers.insert(id, answered ? std::optional<QVariant>(value) : std::nullopt);
        Q_EMIT openCountChanged();
        Q_EMIT closed(id, answered, value);
        // Indexed anew after the signals: a slot may have presented another dialog and made the
        // list reallocate.
        if (shown[id - 1].controller)
            shown[id - 1].controller->deleteLater();
    }
};
