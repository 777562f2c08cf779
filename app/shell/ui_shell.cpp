#include "ui_shell.h"

#include "shell/qml_dialog_presenter.h"

#include <stdexcept>

namespace {
UiShell* g_current = nullptr;
} // namespace

UiShell::UiShell(std::unique_ptr<AfterFrameScheduler> scheduler, std::unique_ptr<DialogPresenter> dialogs,
                 UrlOpener& urlOpener, ServiceLocator& services)
    : m_scheduler(std::move(scheduler)), m_dialogs(std::move(dialogs)),
      m_router(std::make_unique<Router>(*m_scheduler, *m_dialogs)),
      m_messageBars(std::make_unique<MessageBarHost>(nullptr)), m_urlOpener(urlOpener), m_services(services) {
    g_current = this;
}

UiShell& UiShell::current() {
    if (!g_current)
        throw std::logic_error("no UI shell: the root view has not been prepared");
    return *g_current;
}

// The router watches the presenter: it goes first.
UiShell::~UiShell() {
    // The dialogs go first: the callers still waiting for one hear at once that it went
    // unanswered, and may yet show a message or change the route.
    m_dialogs.reset();
    if (g_current == this)
        g_current = nullptr;
    m_router.reset();
    m_messageBars.reset();
    m_scheduler.reset();
}

std::unique_ptr<UiShell> UiShell::forWindow(QQuickWindow* window, UrlOpener& urlOpener,
                                            ServiceLocator& services) {
    return std::make_unique<UiShell>(std::make_unique<WindowAfterFrameScheduler>(window),
                                     std::make_unique<QmlDialogPresenter>(nullptr), urlOpener, services);
}
