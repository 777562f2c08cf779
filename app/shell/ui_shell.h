#pragma once

#include "shell/after_frame_scheduler.h"
#include "shell/dialog_presenter.h"
#include "shell/message_bar_host.h"
#include "shell/router.h"

#include <memory>
#include <optional>

class QQuickWindow;
class ServiceLocator;
class UrlOpener;

// What every screen stands on: the after-next-frame scheduler, the modal dialogs, the router
// and the message bar, plus the URL opener the screens hand pages to and the service locator
// they take their services from. Made once per root view and kept in that locator; the QML
// singletons Router, Dialogs and MessageBarHost are its parts. Tests make one with a manual
// scheduler and a scripted presenter.
class UiShell {
public:
    UiShell(std::unique_ptr<AfterFrameScheduler> scheduler, std::unique_ptr<DialogPresenter> dialogs,
            UrlOpener& urlOpener, ServiceLocator& services);
    ~UiShell();

    // The production shell of a window: frames of that window, dialogs drawn by its root view.
    static std::unique_ptr<UiShell> forWindow(QQuickWindow* window, UrlOpener& urlOpener,
                                              ServiceLocator& services);
    // The shell of the root view; QML singletons and screen controllers reach it here, as QML
    // makes them without arguments. Throws std::logic_error when there is none.
    static UiShell& current();

    AfterFrameScheduler& scheduler() { return *m_scheduler; }
    DialogPresenter& dialogs() { return *m_dialogs; }
    Router& router() { return *m_router; }
    MessageBarHost& messageBars() { return *m_messageBars; }
    UrlOpener& urlOpener() { return m_urlOpener; }
    ServiceLocator& services() { return m_services; }
    // The section the main window showed last, which a new main window of this view opens
    // with; memory only, so every start opens the default.
    std::optional<int> lastMainWindowSection() const { return m_lastMainWindowSection; }
    void rememberMainWindowSection(int section) { m_lastMainWindowSection = section; }

private:
    std::unique_ptr<AfterFrameScheduler> m_scheduler;
    std::unique_ptr<DialogPresenter> m_dialogs;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<MessageBarHost> m_messageBars;
    UrlOpener& m_urlOpener;
    ServiceLocator& m_services;
    std::optional<int> m_lastMainWindowSection;
};
