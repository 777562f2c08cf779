/*
 * Checks that the window binding finds two C functions by name and calls what it found. This
 * executable exports both functions itself, so the default lookup can reach them in the running
 * process, and they work on file-level variables that init resets before each test. The second
 * test hands the binding a lookup that finds nothing and expects a refusal instead of a call.
 */
#include "platform/desktop_window_binding.h"

#include <QtTest>

namespace {
int g_marker = 0;
void* g_current = nullptr;
QList<void*> g_shown;
} // namespace

// Stand-ins for the host's exported functions, exported from this test executable.
extern "C" Q_DECL_EXPORT void* native_window_manager_get_current() { return g_current; }
extern "C" Q_DECL_EXPORT void native_window_show(void* handle) { g_shown.append(handle); }

class DesktopWindowBindingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        g_current = nullptr;
        g_shown.clear();
    }

    void findsTheExportedFunctionsInTheProcess() {
        DesktopWindowBinding binding;
        // No window is current yet, so the binding must return false without calling
        // native_window_show with a null handle.
        QVERIFY(!binding.showMainWindow());
        QVERIFY(g_shown.isEmpty());
        g_current = &g_marker;
        QCOMPARE(binding.currentWindow(), static_cast<void*>(&g_marker));
        QVERIFY(binding.showMainWindow());
        QCOMPARE(g_shown, QList<void*>{&g_marker});
    }

    void missingFunctionsShowNothing() {
        QStringList asked;
        DesktopWindowBinding binding([&](const char* name) -> void* {
            asked.append(QString::fromLatin1(name));
            return nullptr;
        });
        g_current = &g_marker;
        QVERIFY(!binding.currentWindow());
        QVERIFY(!binding.showMainWindow());
        QVERIFY(g_shown.isEmpty());
        // Looked up once, at the first need.
        QCOMPARE(asked, QStringList({"native_window_manager_get_current", "native_window_show"}));
    }
};

QTEST_GUILESS_MAIN(DesktopWindowBindingTest)
#include "test_desktop_window_binding.moc"
