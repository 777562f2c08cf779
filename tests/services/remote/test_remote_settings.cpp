/*
 * Checks two settings services that sit on top of stored preferences. The first turns the network
 * access mode, the public hostname and the overview URL into the address to bind to, the host
 * clients use and the links shown; the second guards the RDP port and its two switches. Both read
 * the preferences once in initialize and then answer from memory, so a test presets keys before
 * that call and can empty or alter the store afterwards to see what a setter writes. Setters that
 * change something emit changed and store the new value, and most tests check both sides.
 */
#include "services/remote/rdp_gateway_settings.h"
#include "services/remote/remote_development_config_service.h"
#include "support/async_test.h"
#include "support/in_memory_preferences.h"
#include "support/loopback_port.h"
#include "utils/compile_time_env.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;
using Access = RemoteDevelopmentNetworkAccess;

namespace {
// The preferences are declared first because the service keeps a pointer to them: they are built
// before it and destroyed after it. "dev-mac" is the computer name expected in local network
// addresses, and the two domains are those whose hosts get the local gateway port.
struct ConfigFixture {
    InMemoryPreferences preferences;
    RemoteDevelopmentConfigService service{
        RemoteDevelopmentConfigService::Dependencies{&preferences, QStringLiteral("dev-mac"), {}},
        RemoteDevelopmentConfigService::Config{
            {QStringLiteral("gateway.localhost"), QStringLiteral("lvh.me")}}};

    // A value that is not given leaves its key absent, which differs from storing an empty string.
    // The keys have to be set before initialize, since the service takes them over there.
    ConfigFixture(std::optional<QString> mode = std::nullopt, std::optional<QString> host = std::nullopt,
                  std::optional<QString> overview = std::nullopt) {
        if (mode)
            preferences.setString(RemoteDevelopmentConfigService::kNetworkAccessKey, *mode);
        if (host)
            preferences.setString(RemoteDevelopmentConfigService::kPublicHostnameKey, *host);
        if (overview)
            preferences.setString(RemoteDevelopmentConfigService::kOverviewUrlKey, *overview);
        awaitTask(service.initialize());
    }
};

// Left uninitialized on purpose: tests preset keys first and choose the workspace flag themselves.
// The preferences again come before the object that points to them.
struct RdpFixture {
    InMemoryPreferences preferences;
    RdpGatewaySettings settings{RdpGatewaySettings::Dependencies{&preferences, {}},
                                RdpGatewaySettings::Limits{200ms}};
};

// Fixes the port that is normally set at build time, so that the 3005 in the expected addresses
// does not depend on how the tests were built.
const QHash<QString, QString> kBuild{{"REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT", "3005"}};
} // namespace

class RemoteSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void networkAccessIsReadFromThePreferences_data() {
        // A null string means the key is not stored at all.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Access>("access");
        // clang-format off
        QTest::addRow("nothing stored") << QString() << Access::cloud;
        QTest::addRow("localhost") << "localhost" << Access::localhost;
        QTest::addRow("allInterfaces") << "allInterfaces" << Access::allInterfaces;
        QTest::addRow("cloud") << "cloud" << Access::cloud;
        // A name that matches no mode falls back to cloud, the same result as for a missing key,
        // and raises no error.
        QTest::addRow("unknown name") << "everywhere" << Access::cloud;
        // clang-format on
    }
    void networkAccessIsReadFromThePreferences() {
        QFETCH(QString, stored);
        // Tests for null, not for empty, so a row could also store an empty string.
        ConfigFixture f(stored.isNull() ? std::nullopt : std::optional<QString>(stored));
        QFETCH(Access, access);
        QCOMPARE(f.service.networkAccess(), access);
    }

    void settersStoreAndNotifyOnlyChanges() {
        ConfigFixture f(QStringLiteral("cloud"), QStringLiteral("pc.example"));
        // Created after the fixture has run initialize, so only signals from the setters are
        // counted.
        QSignalSpy changes(&f.service, &RemoteDevelopmentConfigService::changed);
        // The service keeps its values in memory, so emptying the store does not change them but
        // makes the next write show up as a new key.
        f.preferences.values.clear();
        awaitTask(f.service.setNetworkAccess(Access::cloud));
        // The comparison is made after trimming: " pc.example " equals the held "pc.example", so
        // there is no signal and no write.
        awaitTask(f.service.setCloudPublicHostname(QStringLiteral(" pc.example ")));
        QCOMPARE(changes.count(), 0);
        QVERIFY(f.preferences.values.isEmpty());

        // Listeners hear of the change before it is stored.
        connect(
            &f.service, &RemoteDevelopmentConfigService::changed, this,
            [&f] { QVERIFY(!f.preferences.contains(RemoteDevelopmentConfigService::kNetworkAccessKey)); },
            Qt::SingleShotConnection);
        // The listener above runs inside this call and has to find the key still absent. It is
        // connected for a single signal, because the later changes in this test would find the key
        // stored.
        awaitTask(f.service.setNetworkAccess(Access::allInterfaces));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f.preferences.getString(RemoteDevelopmentConfigService::kNetworkAccessKey),
                 QString("allInterfaces"));

        // The trimmed form is both held and stored.
        awaitTask(f.service.setCloudOverviewUrl(QStringLiteral(" https://o.example/x ")));
        QCOMPARE(f.service.cloudOverviewUrl(), QString("https://o.example/x"));
        QCOMPARE(f.preferences.getString(RemoteDevelopmentConfigService::kOverviewUrlKey),
                 QString("https://o.example/x"));
        // Clearing must leave no key behind, not an empty string.
        awaitTask(f.service.setCloudPublicHostname(std::nullopt));
        QVERIFY(!f.service.publicHostname());
        QVERIFY(!f.preferences.contains(RemoteDevelopmentConfigService::kPublicHostnameKey));
        // One signal each for the access, the overview URL and the hostname; the two calls without
        // a change add none.
        QCOMPARE(changes.count(), 3);
    }

    void blankHostnameWhileNoneIsHeldStillClearsTheKey() {
        ConfigFixture f;
        // Written behind the service's back: it was initialized without a hostname and still holds
        // none.
        f.preferences.setString(RemoteDevelopmentConfigService::kPublicHostnameKey,
                                QStringLiteral("left.over"));
        QSignalSpy changes(&f.service, &RemoteDevelopmentConfigService::changed);
        // Blank text counts as no hostname, which equals what is held. Unlike an unchanged real
        // value, it is not skipped: the key is removed and listeners are told.
        awaitTask(f.service.setCloudPublicHostname(QStringLiteral("   ")));
        QCOMPARE(changes.count(), 1);
        QVERIFY(!f.preferences.contains(RemoteDevelopmentConfigService::kPublicHostnameKey));
        QVERIFY(!f.service.publicHostname());
    }

    // The first four columns are inputs and the last four the expected results. An empty host,
    // overview or language is passed on as not given. The first row also stores a hostname and an
    // overview URL, to show that localhost mode ignores both.
    void derivedAddresses_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("bind");
        QTest::addColumn<QString>("clientHost");
        QTest::addColumn<QString>("overviewUrl");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::addRow("localhost") << "localhost"
                                   << "pc.example"
                                   << "https://o.example/"
                                   << ""
                                   << "127.0.0.1"
                                   << "127.0.0.1"
                                   << "http://127.0.0.1:9400/"
                                   << "http://127.0.0.1:9400";
        QTest::addRow("local network") << "allInterfaces"
                                       << ""
                                       << ""
                                       << "de_DE"
                                       << "0.0.0.0"
                                       << "dev-mac"
                                       << "http://dev-mac:9400/?lang=de"
                                       << "http://dev-mac:9400";
        // With neither a hostname nor an overview URL, cloud mode falls back to the loopback
        // address over plain http.
        QTest::addRow("cloud without data") << "cloud"
                                            << ""
                                            << ""
                                            << ""
                                            << "127.0.0.1"
                                            << "127.0.0.1"
                                            << "http://127.0.0.1:9400/"
                                            << "http://127.0.0.1:9400";
        // The overview URL wins for the link and the label, while clientHost still comes from the
        // hostname. The given port 443 stays in the link but is dropped from the label, as it is
        // the default for https.
        QTest::addRow("cloud overview wins") << "cloud"
                                             << "pc.example"
                                             << " https://o.example:443/start? "
                                             << "fr_FR"
                                             << "127.0.0.1"
                                             << "pc.example"
                                             << "https://o.example:443/start?lang=fr"
                                             << "https://o.example";
        // A URL that already has a query gets the language appended with "&" instead of "?". Port
        // 8080 is not the default for http, so the label keeps it.
        QTest::addRow("cloud overview with a query") << "cloud"
                                                     << ""
                                                     << "http://o.example:8080/x?a=1"
                                                     << "fr"
                                                     << "127.0.0.1"
                                                     << "127.0.0.1"
                                                     << "http://o.example:8080/x?a=1&lang=fr"
                                                     << "http://o.example:8080";
        // For a language that is not supported nothing is appended, and the URL stays as it is,
        // down to its lone "?".
        QTest::addRow("unsupported language") << "cloud"
                                              << ""
                                              << "https://o.example/?"
                                              << "pt"
                                              << "127.0.0.1"
                                              << "127.0.0.1"
                                              << "https://o.example/?"
                                              << "https://o.example";
        // The client host and the link keep the capitals and the final dot as stored. Only the
        // label is put in lower case, and it keeps the dot too.
        QTest::addRow("public host keeps its spelling") << "cloud"
                                                        << "Pc.Example."
                                                        << ""
                                                        << ""
                                                        << "127.0.0.1"
                                                        << "Pc.Example."
                                                        << "https://Pc.Example./"
                                                        << "https://pc.example.";
        // The match with gateway.localhost ignores case and the final dot, so this host gets port
        // 3005 although its spelling is kept in the link.
        QTest::addRow("local gateway domain") << "cloud"
                                              << "pc-1.Gateway.Localhost."
                                              << ""
                                              << ""
                                              << "127.0.0.1"
                                              << "pc-1.Gateway.Localhost."
                                              << "https://pc-1.Gateway.Localhost.:3005/"
                                              << "https://pc-1.gateway.localhost.:3005";
        // The domain itself counts as well, not only the hosts below it.
        QTest::addRow("the domain itself") << "cloud"
                                           << "lvh.me"
                                           << ""
                                           << ""
                                           << "127.0.0.1"
                                           << "lvh.me"
                                           << "https://lvh.me:3005/"
                                           << "https://lvh.me:3005";
        // The name ends with "lvh.me" but not after a dot, so it is another domain and gets no
        // port. A plain comparison of endings would add :3005 here.
        QTest::addRow("only a suffix of a label") << "cloud"
                                                  << "notlvh.me"
                                                  << ""
                                                  << ""
                                                  << "127.0.0.1"
                                                  << "notlvh.me"
                                                  << "https://notlvh.me/"
                                                  << "https://notlvh.me";
        // clang-format on
    }
    void derivedAddresses() {
        QFETCH(QString, mode);
        QFETCH(QString, host);
        QFETCH(QString, overview);
        QFETCH(QString, language);
        // A named object, so that it covers every address call up to the end of the test.
        const CompileTimeEnv::Override build(kBuild);
        // The overview text goes into the preferences as the row gives it, including the spaces in
        // one row, so trimming is left to the service.
        ConfigFixture f(mode, host.isEmpty() ? std::nullopt : std::optional<QString>(host),
                        overview.isEmpty() ? std::nullopt : std::optional<QString>(overview));
        QTEST(f.service.bindAddress(), "bind");
        QTEST(f.service.clientHost(), "clientHost");
        QTEST(f.service.overviewUrl(language.isEmpty() ? std::nullopt : std::optional<QString>(language)),
              "overviewUrl");
        QTEST(f.service.serverDomainLabel(), "label");
    }

    void codeServerAddresses() {
        ConfigFixture f(QStringLiteral("localhost"));
        // The project name is trimmed and then encoded: " my proj " becomes my%20proj. With a
        // project the link goes through port 9400, and the given 8443 does not appear in it.
        QCOMPARE(f.service.codeServerUrl(8443, QStringLiteral(" my proj ")),
                 QString("http://127.0.0.1:9400/project/my%20proj/"));
        // The slash is encoded too, so that the name stays a single path segment.
        QCOMPARE(f.service.codeServerUrl(8443, QStringLiteral("a/b")),
                 QString("http://127.0.0.1:9400/project/a%2Fb/"));
        // Without a project the link goes straight to the given port.
        QCOMPARE(f.service.codeServerUrl(8443, QString()), QString("http://127.0.0.1:8443/"));
        ConfigFixture cloud(QStringLiteral("cloud"), std::nullopt, QStringLiteral("https://o.example/start"));
        // In cloud mode the project path is added to the path of the overview URL, so "start" is
        // kept and gains its missing slash.
        QCOMPARE(cloud.service.codeServerUrl(1, QStringLiteral("demo")),
                 QString("https://o.example/start/project/demo/"));
    }

    void localGatewayPortMustBeAnInteger() {
        // The value starts with digits on purpose: reading it as 30 would be wrong, it has to be
        // refused as a whole.
        const CompileTimeEnv::Override build({{"REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT", "30x5"}});
        // Built outside the try block: a bad port must not stop the service from initializing,
        // only a call that needs the port may fail.
        ConfigFixture f(QStringLiteral("cloud"), QStringLiteral("pc.gateway.localhost"));
        try {
            f.service.overviewUrl();
            // Reached only if nothing was thrown. QFAIL returns from the test, so it cannot be
            // taken for the expected error.
            QFAIL("expected a configuration error");
        } catch (const ConfigurationError& error) {
            QCOMPARE(error.message(),
                     QString("Required env REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT must be an integer."));
        }
        // Addresses that need no local port are not affected.
        ConfigFixture other(QStringLiteral("cloud"), QStringLiteral("pc.example"));
        QCOMPARE(other.service.overviewUrl(), QString("https://pc.example/"));
    }

    void rdpSettingsOnFirstAndLaterRuns() {
        // On a first run the gateway switch takes the value of the workspace flag, so both values
        // are tried, each with empty preferences.
        for (const bool workspace : {true, false}) {
            RdpFixture f;
            QSignalSpy changes(&f.settings, &RdpGatewaySettings::changed);
            awaitTask(f.settings.initialize(workspace));
            QCOMPARE(changes.count(), 1);
            QCOMPARE(f.settings.gatewayEnabled(), workspace);
            QCOMPARE(f.preferences.getBool(RdpGatewaySettings::kGatewayEnabledKey), workspace);
            // The port is stored as a 64-bit number, and QCOMPARE wants the same type on both
            // sides.
            QCOMPARE(f.preferences.getInt(RdpGatewaySettings::kPortKey), qint64(3389));
            QVERIFY(!f.settings.browserEnabled());

            // A later run reads what is stored, whatever the mode.
            RdpGatewaySettings later(RdpGatewaySettings::Dependencies{&f.preferences, {}});
            // Gets the opposite flag: after a first run with true, this one passes false and still
            // has to report the gateway as enabled.
            awaitTask(later.initialize(!workspace));
            QCOMPARE(later.gatewayEnabled(), workspace);
        }
    }

    void rdpStoredPortOutOfRangeIsReplacedInMemoryOnly() {
        RdpFixture f;
        // Above 65535, the highest port number.
        f.preferences.setInt(RdpGatewaySettings::kPortKey, 70000);
        f.preferences.setBool(RdpGatewaySettings::kBrowserEnabledKey, true);
        f.preferences.setString(RdpGatewaySettings::kGatewayEnabledKey, QStringLiteral("yes"));
        // Passing true matters: with the key absent this would switch the gateway on. That it
        // stays off below shows that an unreadable value is not treated as a missing one.
        awaitTask(f.settings.initialize(true));
        QCOMPARE(f.settings.port(), 3389);
        // The default is used in memory while the stored 70000 stays as it was.
        QCOMPARE(f.preferences.getInt(RdpGatewaySettings::kPortKey), qint64(70000));
        QVERIFY(f.settings.browserEnabled());
        // The key exists but holds no boolean: off, and not overwritten.
        QVERIFY(!f.settings.gatewayEnabled());
        QCOMPARE(f.preferences.getString(RdpGatewaySettings::kGatewayEnabledKey), QString("yes"));
    }

    void rdpPort() {
        RdpFixture f;
        awaitTask(f.settings.initialize(false));
        QSignalSpy changes(&f.settings, &RdpGatewaySettings::changed);
        // Initialize has already stored its defaults, so the store is emptied to make any later
        // write visible.
        f.preferences.values.clear();
        // 0 and 65536 lie just outside the valid range and 3389 is the port already held. All
        // three are passed over without a signal, a write or an exception.
        for (const int invalid : {0, 65536, 3389})
            awaitTask(f.settings.setPort(invalid));
        QCOMPARE(changes.count(), 0);
        QVERIFY(f.preferences.values.isEmpty());
        // The upper limit itself is accepted.
        awaitTask(f.settings.setPort(65535));
        QCOMPARE(f.settings.port(), 65535);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f.preferences.getInt(RdpGatewaySettings::kPortKey), qint64(65535));
    }

    void rdpSwitchesNeedAListeningPort() {
        RdpFixture f;
        awaitTask(f.settings.initialize(false));
        // The port has to be a valid one that nobody listens on; the spy is created after this
        // call so that its signal is not counted.
        awaitTask(f.settings.setPort(unusedLoopbackPort()));
        QSignalSpy changes(&f.settings, &RdpGatewaySettings::changed);
        // A refused switch reports false and changes nothing: no signal follows and the gateway
        // stays off.
        QVERIFY(!awaitTask(f.settings.setGatewayEnabled(true)));
        QVERIFY(!awaitTask(f.settings.setBrowserEnabled(true)));
        QVERIFY(!f.settings.gatewayEnabled());
        QCOMPARE(changes.count(), 0);

        QTcpServer rdp;
        // Port 0 lets the system choose a free port, which avoids a clash with a real RDP server
        // or another test.
        QVERIFY(rdp.listen(QHostAddress::LocalHost, 0));
        // Has to come before the switches, because they check the port held by the settings at
        // that moment.
        awaitTask(f.settings.setPort(rdp.serverPort()));
        QVERIFY(awaitTask(f.settings.setGatewayEnabled(true)));
        QVERIFY(awaitTask(f.settings.setBrowserEnabled(true)));
        QVERIFY(f.settings.gatewayEnabled());
        QCOMPARE(f.preferences.getBool(RdpGatewaySettings::kGatewayEnabledKey), true);
        QCOMPARE(f.preferences.getBool(RdpGatewaySettings::kBrowserEnabledKey), true);

        // Switching off needs no listener.
        rdp.close();
        QVERIFY(awaitTask(f.settings.setGatewayEnabled(false)));
        QVERIFY(!f.settings.gatewayEnabled());
        QCOMPARE(f.preferences.getBool(RdpGatewaySettings::kGatewayEnabledKey), false);
    }

    void portIsListening() {
        RdpFixture f;
        QTcpServer server;
        // The settings are not initialized here: the check takes the port from its argument and
        // needs no stored value.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QVERIFY(awaitTask(f.settings.portIsListening(server.serverPort())));
        QVERIFY(!awaitTask(f.settings.portIsListening(unusedLoopbackPort())));
        // Numbers that cannot be a port to connect to answer false like a closed port, instead of
        // raising an error.
        QVERIFY(!awaitTask(f.settings.portIsListening(0)));
        QVERIFY(!awaitTask(f.settings.portIsListening(70000)));
    }
};

QTEST_GUILESS_MAIN(RemoteSettingsTest)
#include "test_remote_settings.moc"
