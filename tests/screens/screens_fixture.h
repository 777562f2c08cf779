#pragma once

#include "services/session/auth_session_service.h"
#include "support/in_memory_credential_store.h"
#include "support/in_memory_preferences.h"
#include "support/screen_harness.h"
#include "support/test_browser.h"
#include "system/http_client.h"
#include "theme/app_colors.h"

#include <QUrl>
#include <memory>

// A screen harness with a real session service in the locator. Without a backend the session
// is aimed at a closed loopback port (sign-in fails with the connection text); with one (the
// demo platform) the test browser completes the sign-in as a user's browser would.
struct ScreensBackend {
    QUrl base{QStringLiteral("http://127.0.0.1:9")};
    QString clientId{QStringLiteral("zevurar-desktop")};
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

// Rows of appearance and width that every screen is checked in.
void addAppearanceRows();
ScreenHarness::Options appearanceRowOptions();
