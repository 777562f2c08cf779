#include "support/async_test.h"
#include "utils/compile_time_env.h"
#include "utils/display_names.h"
#include "utils/language_rules.h"
#include "utils/off_thread.h"
#include "utils/web_addresses.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace {
// A full key table whose one entry under test is replaced.
QHash<QString, QString> tableWith(const QString& key, const QString& value) {
    QHash<QString, QString> table{
        {"HOMEPAGE_BASE_URL", "https://home.example"},
        {"CUSTOMER_FRONTEND_URL", "https://app.example"},
        {"REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT", "3005"},
        {"CORVANA_VSCODE_VSIX_URL", ""},
        {"BACKEND_BASE_URL", "https://api.product.example"},
        {"LEGACY_BACKEND_HOST", "api.family.example"},
        {"LEGACY_BACKEND_HOST_TARGET", "api.product.example"},
        {"REFUSED_BACKEND_HOSTS", "former.example;www.former.example;app.former.example;api.former.example"}};
    // Insert overwrites an existing key, so a test changes one setting and keeps the others; a key
    // outside the list, such as UNKNOWN_KEY, becomes a ninth entry.
    table.insert(key, value);
    return table;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data is not a test itself: it fills the rows, and its namesake then runs once per row. A slot
// without such a partner runs once.
class UtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requiredStrings_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // empty: the not-configured error
        // clang-format off
        QTest::newRow("plain") << "https://home.example" << "https://home.example";
        // Blanks and tabs at both ends are trimmed before the value is judged or returned.
        QTest::newRow("blanks around") << "  https://home.example \t" << "https://home.example";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        // The literal not-configured counts as unset, just like a blank value, and leads to the
        // same error.
        QTest::newRow("marker") << "not-configured" << "";
        QTest::newRow("marker with blanks") << "  not-configured " << "";
        // The marker is compared case-sensitively, so this spelling is an ordinary value and comes
        // back unchanged.
        QTest::newRow("marker other case") << "Not-Configured" << "Not-Configured";
        // clang-format on
    }
    void requiredStrings() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The override has to exist before the helper runs, because the helper takes just the key
        // and looks up the value itself.
        CompileTimeEnv::Override table(tableWith("HOMEPAGE_BASE_URL", value));
        if (expected.isEmpty()) {
            try {
                requireEnvString("HOMEPAGE_BASE_URL");
                // Reached only when the call above returns. QFAIL records the failure and leaves
                // the slot, so a value accepted by mistake cannot pass silently.
                QFAIL("no error");
            } catch (const ConfigurationError& error) {
                // The text must name the key, as it is what tells a developer which setting is
                // absent from the build.
                QCOMPARE(error.message(), QString("Required env HOMEPAGE_BASE_URL is not configured."));
            }
        } else {
            QCOMPARE(requireEnvString("HOMEPAGE_BASE_URL"), expected);
        }
    }

    // Putting a name into the override does not make it a known key: UNKNOWN_KEY still reads as
    // empty and the require variant throws, while a known key in the same table reads normally.
    void keyOutsideTheTableReadsEmpty() {
        CompileTimeEnv::Override table(tableWith("UNKNOWN_KEY", "value"));
        // QCOMPARE treats a null and an empty QString as equal, so this does not fix which of the
        // two the reader returns.
        QCOMPARE(readCompileTimeEnv("UNKNOWN_KEY"), QString());
        QCOMPARE(readCompileTimeEnv("HOMEPAGE_BASE_URL"), QString("https://home.example"));
        QVERIFY_THROWS_EXCEPTION(ConfigurationError, requireEnvString("UNKNOWN_KEY"));
    }

    void urlsLoseOneTrailingSlash_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("settings");
        // clang-format off
        QTest::newRow("none") << "https://app.example" << "https://app.example/settings";
        QTest::newRow("one") << "https://app.example/" << "https://app.example/settings";
        QTest::newRow("two") << "https://app.example//" << "https://app.example//settings";
        // clang-format on
    }
    void urlsLoseOneTrailingSlash() {
        QFETCH(QString, base);
        QFETCH(QString, settings);
        CompileTimeEnv::Override table(tableWith("CUSTOMER_FRONTEND_URL", base));
        QCOMPARE(PlatformFrontendUrl::settingsUri().toString(), settings);
    }

    void port_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        // clang-format off
        QTest::newRow("number") << " 3005 " << 3005 << "";
        QTest::newRow("not a number")
            << "30a5" << 0 << "Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT must be an integer.";
        // An unset port reports the not-configured text rather than the integer one, so the check
        // for a missing value comes before the conversion.
        QTest::newRow("unset") << "not-configured" << 0
                               << "Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT is not configured.";
        // clang-format on
    }
    void port() {
        QFETCH(QString, value);
        QFETCH(int, port);
        QFETCH(QString, error);
        CompileTimeEnv::Override table(tableWith("REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT", value));
        try {
            // A row that should fail but returns a number is caught here or on the next line,
            // since its error text is not empty. A row that should succeed but throws fails in the
            // handler, where its empty text cannot match.
            QCOMPARE(requireEnvInt(), port);
            QVERIFY(error.isEmpty());
        } catch (const ConfigurationError& e) {
            QCOMPARE(e.message(), error);
        }
    }

    // For an optional setting, null, blank and marker values give an empty optional instead of an
    // error, so callers can treat the address as simply not offered. A real value is still
    // trimmed.
    void optionalExtensionAddress() {
        for (const QString& unset : {QString(), QString("  "), QString("not-configured")}) {
            CompileTimeEnv::Override table(tableWith("CORVANA_VSCODE_VSIX_URL", unset));
            QVERIFY(!optionalEnvString());
        }
        CompileTimeEnv::Override table(tableWith("CORVANA_VSCODE_VSIX_URL", " https://x.example/e.vsix "));
        // Falling back to an empty string makes a missing value fail the comparison instead of
        // dereferencing an empty optional.
        QCOMPARE(optionalEnvString().value_or(QString()), QString("https://x.example/e.vsix"));
    }

    void addressBuilders() {
        // The base carries a trailing slash on purpose, so the addresses below also prove that
        // joining a path does not double it.
        CompileTimeEnv::Override table(tableWith("CUSTOMER_FRONTEND_URL", "https://app.example/"));
        QCOMPARE(PlatformFrontendUrl::baseUrl(), QString("https://app.example"));
        // The string form drops the slash, whereas the URI form ends with it as its root path.
        QCOMPARE(PlatformFrontendUrl::baseUri().toString(), QString("https://app.example/"));
        QCOMPARE(PlatformFrontendUrl::wikiUri().toString(), QString("https://app.example/wiki"));
        QCOMPARE(PlatformFrontendUrl::projectsCreateUri().toString(),
                 QString("https://app.example/projects/new/wizard"));
        // The id is trimmed before it becomes a path segment: "  p-1 " gives /projects/p-1/edit.
        QCOMPARE(PlatformFrontendUrl::projectEditUri("  p-1 ").toString(),
                 QString("https://app.example/projects/p-1/edit"));
        QCOMPARE(kPlatformHomepageBaseUrl(), QString("https://home.example"));
        // Homepage links carry a language segment taken from the language alone, so de_AT gives
        // "de"; French has no homepage segment and falls back to "en". The version manifests
        // further down have no such segment.
        QCOMPARE(platformSupportUrl(QLocale("de_AT")), QString("https://home.example/de/support/"));
        QCOMPARE(platformDocsUrl(QLocale("fr_FR")), QString("https://home.example/en/docs/"));
        QCOMPARE(platformSetupAppUrl(QLocale("en_US")), QString("https://home.example/en/downloads/"));
        QCOMPARE(platformLocalClientVersionManifestUri().toString(),
                 QString("https://home.example/local-client-version.json"));
        QCOMPARE(platformCvCliVersionManifestUri().toString(),
                 QString("https://home.example/cv-cli-version.json"));
        QCOMPARE(platformVscodePluginVersionManifestUri().toString(),
                 QString("https://home.example/vscode-plugin-version.json"));
    }

    // The setting is present, so this is not the not-configured case: a blank inside the host
    // makes the address unparsable, and the builder throws instead of handing out an invalid QUrl.
    void builderFailsOnAnInvalidBase() {
        CompileTimeEnv::Override table(tableWith("CUSTOMER_FRONTEND_URL", "https://bad host"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PlatformFrontendUrl::settingsUri());
    }

    void normalize_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("localhost") << " http://localhost:8080/api/v1?x=1 "
                                   << "http://127.0.0.1:8080/api/v1?x=1";
        // The legacy host matches in any letter case and is replaced by
        // LEGACY_BACKEND_HOST_TARGET, with the path kept.
        QTest::newRow("legacy host") << "https://API.family.example/base"
                                     << "https://api.product.example/base";
        QTest::newRow("other host kept as written") << " https://api.other.example/ "
                                                    << "https://api.other.example/";
        // Text without a scheme, or that cannot be parsed, is passed on trimmed rather than
        // rejected, so normalize does not validate its input.
        QTest::newRow("no scheme") << " api.other.example " << "api.other.example";
        QTest::newRow("unparsable") << "http://bad host" << "http://bad host";
        // clang-format on
    }
    void normalize() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // No single setting is under test here; the legacy row relies on the standard table's
        // LEGACY_BACKEND_HOST and its target.
        CompileTimeEnv::Override table(tableWith("", ""));
        QCOMPARE(WorkspaceBackendUrl::normalize(input), expected);
    }

    void resolve_data() {
        QTest::addColumn<QString>("context"); // "<none>" for absent
        QTest::addColumn<bool>("workspace");
        QTest::addColumn<QString>("expected");
        const QString compiled = "https://api.product.example";
        // clang-format off
        QTest::newRow("local ignores context") << "https://ws.example" << false << compiled;
        QTest::newRow("workspace without context") << "<none>" << true << compiled;
        QTest::newRow("workspace blank context") << "  " << true << compiled;
        // A host listed in REFUSED_BACKEND_HOSTS, compared without regard to case, falls back to
        // the compiled address; the path "/x" does not matter.
        QTest::newRow("refused host") << "https://APP.former.example/x" << true << compiled;
        // An accepted context goes through the same rewriting as normalize, hence the trimmed
        // blanks and 127.0.0.1.
        QTest::newRow("other host") << " http://localhost:9000 " << true << "http://127.0.0.1:9000";
        QTest::newRow("no scheme") << " ws.example/api " << true << "ws.example/api";
        // clang-format on
    }
    void resolve() {
        QFETCH(QString, context);
        QFETCH(bool, workspace);
        QFETCH(QString, expected);
        CompileTimeEnv::Override table(tableWith("", ""));
        // Keeps an absent context apart from a blank one, which has a row of its own.
        const std::optional<QString> contextUrl =
            context == "<none>" ? std::nullopt : std::optional<QString>(context);
        // The compiled address is passed with blanks around it, so the rows that fall back to it
        // also check that it is trimmed.
        QCOMPARE(WorkspaceBackendUrl::resolve(" https://api.product.example ", contextUrl, workspace),
                 expected);
        QCOMPARE(WorkspaceBackendUrl::normalizeBackendBaseUrl(), QString("https://api.product.example"));
    }

    void supportedLanguage_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("code");
        // clang-format off
        QTest::newRow("EN_us") << "EN_us" << "en";
        QTest::newRow("pt-BR") << "pt-BR" << "de";
        QTest::newRow("empty") << "" << "de";
        QTest::newRow("nl-BE") << " nl-BE " << "nl";
        QTest::newRow("pl") << "pl_PL" << "pl";
        // clang-format on
    }
    void supportedLanguage() {
        QFETCH(QString, tag);
        QFETCH(QString, code);
        QCOMPARE(resolveSupportedLanguageCode(tag), code);
        // The locale must agree with the code: a QLocale name starts with its language, so "nl_NL"
        // is cut to "nl".
        QCOMPARE(resolveZevurarLocale(tag).name().left(2), code);
    }

    // Unlike resolveSupportedLanguageCode, this lookup has no default: an unsupported or absent
    // tag gives no code, leaving the fallback to the caller.
    void overviewLanguage_data() {
        QTest::addColumn<QString>("tag");  // "<none>" for absent
        QTest::addColumn<QString>("code"); // empty for none
        // clang-format off
        QTest::newRow("nl-BE") << "nl-BE" << "nl";
        QTest::newRow("pt") << "pt" << "";
        QTest::newRow("absent") << "<none>" << "";
        // clang-format on
    }
    void overviewLanguage() {
        QFETCH(QString, tag);
        QFETCH(QString, code);
        const auto input = tag == "<none>" ? std::nullopt : std::optional<QString>(tag);
        QCOMPARE(overviewLanguageCode(input).value_or(QString()), code);
    }

    void acceptLanguage_data() {
        QTest::addColumn<QString>("header"); // "<none>" for absent
        QTest::addColumn<QString>("code");
        // clang-format off
        QTest::newRow("first supported") << "fr-CH, fr;q=0.9, en;q=0.8" << "fr";
        // The unsupported pt is skipped and en is taken despite its low quality of 0.1.
        QTest::newRow("listing order beats quality") << "pt, en;q=0.1" << "en";
        // An asterisk names no language, so it ends at the default just as a blank or absent
        // header does.
        QTest::newRow("asterisk") << "*" << "de";
        QTest::newRow("blank") << "   " << "de";
        QTest::newRow("absent") << "<none>" << "de";
        // clang-format on
    }
    void acceptLanguage() {
        QFETCH(QString, header);
        QFETCH(QString, code);
        const auto input = header == "<none>" ? std::nullopt : std::optional<QString>(header);
        QCOMPARE(resolveOverviewLanguageFromAcceptLanguage(input), code);
    }

    void homepageLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("segment");
        // clang-format off
        QTest::newRow("de_CH") << "de_CH" << "de";
        QTest::newRow("de_DE") << "de_DE" << "de";
        // The homepage falls back to "en", not to the "de" used by the application's own language
        // choice.
        QTest::newRow("fr_FR") << "fr_FR" << "en";
        QTest::newRow("en_GB") << "en_GB" << "en";
        // clang-format on
    }
    void homepageLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, segment);
        QCOMPARE(pathSegment(platformHomepageLanguageFromLocale(QLocale(locale))), segment);
    }

    // Outside names cannot reorder themselves or their neighbours: explicit bidi controls go,
    // and a name holding right-to-left text stands in its own isolate.
    void displayNamesAreIsolated_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // FSI opens an isolate whose direction follows its first strong character, and PDI closes
        // it.
        const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
        // clang-format off
        QTest::newRow("plain") << "Acme GmbH" << "Acme GmbH";
        // Once both controls are removed the rest is plain Latin text, so no isolate is added.
        QTest::newRow("override, balanced")
            << QString(QChar(0x202E)) + "exe.gnp" + QChar(0x202C) << "exe.gnp";
        QTest::newRow("override, never closed") << "a" + QString(QChar(0x202E)) + "bc" << "abc";
        QTest::newRow("isolates and embeddings") << QString(QChar(0x2067)) + "x" + QChar(0x202B) + "y"
                                                 << "xy";
        QTest::newRow("hebrew") << QString::fromUtf8("שלום") << fsi + QString::fromUtf8("שלום") + pdi;
        // The PDI inside the name has to go before wrapping, or it would close the isolate early
        // and leave "x" outside it.
        QTest::newRow("arabic with a forged end")
            << QString::fromUtf8("شركة") + QChar(0x2069) + "x" << fsi + QString::fromUtf8("شركة") + "x" + pdi;
        // clang-format on
    }
    void displayNamesAreIsolated() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(displayName(name), shown);
    }

    // Work off the GUI thread hands its result over whole: a copy left behind (in the future's
    // store) would be the last reference to a large list when its receiver lets go of it, and
    // would free it on the GUI thread. What the work throws reaches the awaiting coroutine.
    void offThreadWorkHandsItsResultOver() {
        auto run = []() -> QCoro::Task<bool> {
            QList<int> values = co_await runOffThread([] { return QList<int>(1000, 7); });
            // isDetached is true only while this list holds the sole reference to its data, so a
            // copy surviving elsewhere turns the result false. The size check confirms that the
            // values themselves arrived.
            co_return values.isDetached() && values.size() == 1000;
        };
        QVERIFY(awaitTask(run()));
        auto failing = []() -> QCoro::Task<> {
            // The return type is spelled out because a lambda that only throws would be deduced as
            // void, and this test is about work that has a result.
            co_await runOffThread([]() -> int { throw std::runtime_error("no"); });
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(failing()));
    }

    void releasedValuesGoOnAWorker() {
        // Atomic, because the deleter writes it on another thread while the test polls it. It is
        // declared before value so that it outlives the deleter's reference to it.
        std::atomic<QThread*> freedOn{nullptr};
        auto value = std::shared_ptr<int>(new int(1), [&freedOn](int* freed) {
            freedOn = QThread::currentThread();
            delete freed;
        });
        // The move matters: a reference kept here would hold the count above zero, and the deleter
        // would not run during the wait below.
        releaseOffThread(std::move(value));
        QVERIFY(waitUntil([&] { return freedOn.load() != nullptr; }));
        QVERIFY(freedOn.load() != QThread::currentThread());
    }
};

// Supplies a main with a QCoreApplication, so the thread tests have an event loop but no display
// is needed. The moc include after it is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(UtilsTest)
#include "test_utils.moc"
