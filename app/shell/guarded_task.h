#pragma once

#include "shell/error_message.h"
#include "shell/ui_shell.h"
#include "system/background_task.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace guarded_task_detail {

// Logs a failure that escaped the work (secrets masked) and shows it in the message bar, unless
// the work's owner or the bar has gone in the meantime.
void reportFailure(const QString& what, std::exception_ptr error, bool ownerAlive, MessageBarHost* bar);

template <typename Owner, typename Work>
QCoro::Task<> run(QPointer<Owner> owner, QPointer<MessageBarHost> bar, QString what, Work work) {
    // The work is a parameter of this frame, so a lambda's captures live as long as its coroutine.
    try {
        if constexpr (std::is_invocable_v<Work&, QPointer<Owner>>)
            co_await work(owner);
        else
            co_await work();
    } catch (...) {
        reportFailure(what, std::current_exception(), !owner.isNull(), bar.data());
    }
}

} // namespace guarded_task_detail

// Starts async work from the UI (a QML invokable, a signal handler, a constructor) at once and
// lets it run on its own. `work` returns a QCoro::Task<> and is called with a QPointer to the
// owner when it takes one, so that it can check the owner after every co_await. Nothing starts
// for an owner that is already gone; a failure the work does not handle itself is logged as
// "<what> failed" and told in the shell's message bar while the owner still exists.
template <typename Owner, typename Work>
void startGuarded(Owner* owner, UiShell& shell, QString what, Work work) {
    static_assert(std::is_base_of_v<QObject, Owner>, "the owner of guarded work is a QObject");
    QPointer<Owner> guard(owner);
    if (!guard)
        return;
    // `run` catches what escapes the work; the task goes on without a handle.
    runInBackground(
        what, guarded_task_detail::run<Owner, Work>(
                  std::move(guard), QPointer<MessageBarHost>(&shell.messageBars()), what, std::move(work)));
}

// The same for an owner that has no message bar at hand (a notifier, a platform layer): a failure
// the work does not handle itself is only logged.
template <typename Owner, typename Work> void startGuarded(Owner* owner, QString what, Work work) {
    static_assert(std::is_base_of_v<QObject, Owner>, "the owner of guarded work is a QObject");
    QPointer<Owner> guard(owner);
    if (!guard)
        return;
    runInBackground(what, guarded_task_detail::run<Owner, Work>(std::move(guard), QPointer<MessageBarHost>(),
                                                                what, std::move(work)));
}
