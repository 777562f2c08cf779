#include "ui_shell.h"

UiShell::UiShell(std::unique_ptr<AfterFrameScheduler> scheduler, std::unique_ptr<DialogPresenter> dialogs,
                 UrlOpener& urlOpener)
    : m_scheduler(std::move(scheduler)), m_dialogs(std::move(dialogs)),
      m_router(std::make_unique<Router>(*m_scheduler, *m_dialogs)),
      m_messageBars(std::make_unique<MessageBarHost>(nullptr)), m_urlOpener(urlOpener) {}

// The router watches the presenter: it goes first.
UiShell::~UiShell() {
    m_router.reset();
    m_messageBars.reset();
    m_dialogs.reset();
    m_scheduler.reset();
}

std::unique_ptr<UiShell> UiShell::forWindow(QQuickWindow* window, UrlOpener& urlOpener) {
    return std::make_unique<UiShell>(std::make_unique<WindowAfterFrameScheduler>(window),
                                     std::make_unique<QmlDialogPresenter>(nullptr), urlOpener);
}
