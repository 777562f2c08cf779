#pragma once

#include "startup_context.h"
#include "startup_preferences.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

class ServiceLocator;

// Start-up's part that the first frame does not need: in workspace mode the workspace's network
// access and the editors' trust settings, then the pre-UI bootstrap with its first credential
// store read; in every mode the one write of the preferences that start-up held back. Lives in
// the locator from the start of start-up, so that it outlives every service holding its
// preferences; the start-up screen's sequence waits for it.
class StartupAfterFirstFrame final : public QObject {
    Q_OBJECT

public:
    // `store` is what the services would have used; `owned` keeps a store start-up made alive.
    StartupAfterFirstFrame(Preferences& store, std::shared_ptr<Preferences> owned = {});

    // What start-up hands to the services in place of the store.
    StartupPreferences& preferences() { return m_preferences; }
    bool isFinished() const { return m_finished; }
    // Writes the held preferences and ends the waits. Idempotent.
    void finish();

Q_SIGNALS:
    void finished();

private:
    std::shared_ptr<Preferences> m_owned;
    StartupPreferences m_preferences;
    bool m_finished = false;
};

// Registers the StartupAfterFirstFrame of this start-up (unless one is) and answers the context
// whose preferences are its held ones.
std::shared_ptr<const StartupContext> holdStartupWrites(std::shared_ptr<const StartupContext> context,
                                                        ServiceLocator& locator);

// The steps themselves, run once the first frame is on screen; never fails (errors are logged),
// and finishes the locator's StartupAfterFirstFrame at its end.
QCoro::Task<> runStartupAfterFirstFrame(std::shared_ptr<const StartupContext> context,
                                        ServiceLocator& locator);

// Waits (at most `limit`) until the steps above have finished; at once when there are none.
QCoro::Task<> awaitStartupAfterFirstFrame(ServiceLocator& locator,
                                          std::chrono::milliseconds limit = std::chrono::seconds(90));
