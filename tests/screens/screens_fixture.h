#pragma once

#include "services/session/auth_session_service.h"
#include "services/workspace/developer_workspace_service.h"
#include "shell/screen_service_hooks.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/screen_harness.h"
#include "support/temp_home.h"
#include "support/test_browser.h"
#include "system/http_client.h"
#include "theme/app_colors.h"

#include <QAccessibleInterface>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

// A screen harness with a real session service in the locator. Without a backend the session
// is aimed at a closed loopback port (sign-in fails with the connection text); with one (the
// demo platform) the test browser completes the sign-in as a user's browser would.
struct ScreensBackend {
    QUrl base{QStringLiteral("http://127.0.0.1:9")};
    QString clientId{QStringLiteral("zevurar-desktop")};
    // How long one backend request may take (a list of tens of thousands of projects takes longer).
    std::chrono::milliseconds requestLimit{std::chrono::seconds(10)};
};

struct ScreensFixture {
    using Backend = ScreensBackend;

    ScreensFixture(ScreenHarness::Options options, Backend backend = {});

    const AppColorPalette& palette() const { return AppColorPalette::forDark(options.dark); }

    ScreenHarness::Options options;
    ScreenHarness harness;
    HttpClient http;
    InMemoryCredentialStore credentials;
    InMemoryPreferences preferences;
    TestBrowser browser;
    AuthSessionService* session = nullptr;
};

// A workspace service over `home` whose PATH holds no program: every tool comes back missing,
// quickly and the same on every machine.
std::unique_ptr<DeveloperWorkspaceService> emptyPathWorkspaceService(const TempHome& home,
                                                                     Preferences& preferences);

// The remote development services the section reads, as start-up registers them, over the
// fixture's session and a `wk` that is nowhere on PATH.
void registerRemoteDevelopmentServices(ScreensFixture& f, const TempHome& home, Preferences& preferences);

// The keyboard's view of a window. `tabCycle`: the items that take the focus as Tab goes round
// from where the focus is, in order, until it comes back to the first (at most `limit` keys);
// `atEachStop` sees each stop while it has the focus.
// `pressableItems`: the items under `scope` that a user can press or choose, as the
// accessibility tree offers them (a Press action, or a button, check box, radio button, menu
// item, list item or link), enabled and on screen. `showsFocusRing`: whether a focus ring
// shows on the item. `keyboardFaults`: every pressable item under `scope` that Tab does not
// reach, and every stop that shows no ring, each named.
QList<QQuickItem*> tabCycle(ScreenHarness& harness, const std::function<void(QQuickItem*)>& atEachStop = {},
                            int limit = 160);
QList<QQuickItem*> pressableItems(QQuickItem* scope);
// Every node the accessibility tree holds under `iface`, depth first.
void collectAccessible(QAccessibleInterface* iface, QList<QAccessibleInterface*>& all, int depth = 0);
bool showsFocusRing(const QQuickItem* item);
QStringList keyboardFaults(ScreenHarness& harness, QQuickItem* scope);

// Tells the window's controls that assistive technology has connected, as a screen reader
// connecting does: Qt Quick's controls then give themselves their own roles and states, which may
// replace what a view set. The offscreen platform never reports accessibility as active, so
// controls made afterwards are not told: call it once the view to be read is there.
void announceAssistiveTechnology();

// Rows of appearance and width that every screen is checked in.
void addAppearanceRows();
ScreenHarness::Options appearanceRowOptions();

// The screens' hooks with install counts the test sets and a record of the steps asked for.
class FakeScreenServiceHooks final : public ScreenServiceHooks {
public:
    int active = 0;
    bool failed = false;
    QStringList calls;
    bool cliThrows = false;

    QCoro::Task<ToolList> autoInstallCvCliIfNeeded(ToolList tools) override {
        calls.append(QStringLiteral("cli"));
        if (cliThrows)
            throw std::runtime_error("installer missing");
        co_return tools;
    }
    QCoro::Task<ToolList> autoConfigureGitIfNeeded(QString email, QString, QString name,
                                                   ToolList tools) override {
        calls.append(QStringLiteral("git %1 %2").arg(name, email));
        co_return tools;
    }
    QCoro::Task<> ensureEditorTrust() override {
        calls.append(QStringLiteral("editor trust"));
        co_return;
    }
    QCoro::Task<> startWorkspaceAgent(std::optional<DeveloperWorkspaceSnapshot>) override {
        calls.append(QStringLiteral("agent start"));
        co_return;
    }
    void updateWorkspaceAgentSnapshot(const DeveloperWorkspaceSnapshot&) override {
        calls.append(QStringLiteral("agent snapshot"));
    }
    int activeInstallCount() const override { return active; }
    bool hasFailedInstallTasks() const override { return failed; }
    void setCounts(int activeCount, bool anyFailed) {
        active = activeCount;
        failed = anyFailed;
        Q_EMIT installQueueChanged();
    }
};
