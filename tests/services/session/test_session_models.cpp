#include "models/auth_models.h"
#include "models/backend_request_exception.h"
#include "models/developer_computer_registration.h"
#include "models/json_type_error.h"
#include "services/session/backend_response_decoder.h"
#include "services/session/oidc_protocol.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtTest>

namespace {
QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

HttpResponse answer(int status, const QByteArray& body, const QByteArray& contentType = "application/json") {
    HttpResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return response;
}

QString jwt(const QByteArray& payloadJson, bool padded = false) {
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QStringLiteral("eyJhbGciOiJub25lIn0.") + QString::fromLatin1(payloadJson.toBase64(options)) +
           QStringLiteral(".sig");
}
} // namespace

class SessionModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("message text")
            << 409 << QByteArray(R"({"message":"Schon vergeben"})") << "Schon vergeben";
        QTest::newRow("message list") << 422 << QByteArray(R"({"message":["erstes","zweites"]})") << "erstes";
        QTest::newRow("message number")
            << 400 << QByteArray(R"({"message":7})") << "Backend request failed with status 400.";
        QTest::newRow("no message") << 404 << QByteArray(R"({"error":"x"})")
                                    << "Backend request failed with status 404.";
        QTest::newRow("empty list") << 500 << QByteArray(R"({"message":[]})")
                                    << "Backend request failed with status 500.";
        QTest::newRow("empty body") << 503 << QByteArray() << "Backend request failed with status 503.";
        QTest::newRow("json list body")
            << 500 << QByteArray("[1]") << "Backend request failed with status 500.";
        // clang-format on
    }
    void errorAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        try {
            BackendResponseDecoder::decode(answer(status, body));
            QFAIL("no exception");
        } catch (const BackendRequestException& error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.statusCode(), std::optional<int>(status));
        }
    }

    void shapesAndFormats() {
        // An empty success body where an object is wanted, or a list where an object is wanted.
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 BackendResponseDecoder::decodeObject(answer(204, "")));
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 BackendResponseDecoder::decodeObject(answer(200, "[]")));
        QVERIFY_THROWS_EXCEPTION(BackendRequestException,
                                 BackendResponseDecoder::decodeList(answer(200, "{}")));
        try {
            BackendResponseDecoder::decodeObject(answer(204, ""));
        } catch (const BackendRequestException& error) {
            QCOMPARE(error.message(), QString("Unexpected backend response."));
            QCOMPARE(error.statusCode(), std::nullopt);
        }
        // An error answer that is no JSON (a proxy's page) fails with its status, and never
        // quotes the body.
        try {
            BackendResponseDecoder::decode(answer(502, "<html>secret-body</html>", "text/html"));
            QFAIL("no exception");
        } catch (const BackendRequestException& error) {
            QCOMPARE(error.statusCode(), std::optional<int>(502));
            QCOMPARE(error.message(), QStringLiteral("Backend request failed with status 502."));
        }
        QCOMPARE(BackendResponseDecoder::decode(answer(200, "42")).toInt(), 42);
        QVERIFY(BackendResponseDecoder::decode(answer(200, "")).isUndefined());
        QVERIFY_THROWS_EXCEPTION(BackendFormatError, BackendResponseDecoder::decode(answer(200, "1,2")));
    }

    void countsListEntriesOnTheBytes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: no list
        // clang-format off
        QTest::newRow("empty list") << QByteArray(" [ ] ") << 0;
        QTest::newRow("scalars") << QByteArray("[1,true,null,\"x\"]") << 4;
        QTest::newRow("nested commas do not count")
            << QByteArray(R"([{"a":[1,2,3],"b":{"c":1,"d":2}},[4,5]])") << 2;
        QTest::newRow("brackets and quotes in strings")
            << QByteArray("[\"],[\", \"\\\"],{\", \"\\\\\"]") << 3;
        QTest::newRow("byte order mark and blanks") << QByteArray("\xEF\xBB\xBF\r\n\t[{}]") << 1;
        QTest::newRow("unterminated") << QByteArray("[{},{},{") << 3;
        QTest::newRow("unterminated string") << QByteArray("[\"abc\\") << 1;
        QTest::newRow("object") << QByteArray(R"({"a":[1,2]})") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // clang-format on
    }
    void countsListEntriesOnTheBytes() {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        const std::optional<qsizetype> counted = BackendResponseDecoder::countListEntries(body);
        QCOMPARE(counted.has_value() ? int(*counted) : -1, entries);
    }

    // A list past its count is refused on its bytes: the refusal costs about what the answer
    // weighs, not the gigabytes that building 700,000 entries takes. Measured as the growth of
    // the process's peak resident size, which other processes on the machine do not move.
    void aListPastItsCountIsRefusedBeforeItIsBuilt() {
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (!clearRefs.open(QIODevice::WriteOnly))
            QSKIP("this kernel does not let a process reset its peak resident size");
        const QByteArray entry = R"({"id":"p","name":"n","slug":"s"},)";
        QByteArray list;
        list.reserve(30 * 1024 * 1024 + entry.size() + 2);
        list += '[';
        while (list.size() < 30 * 1024 * 1024)
            list += entry;
        list.chop(1);
        list += ']';
        const qsizetype count = (list.size() - 1) / entry.size();
        const HttpResponse response = answer(200, list);

        const auto peakKiB = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            return qint64(-1);
        };
        QCOMPARE(clearRefs.write("5"), qint64(1));
        clearRefs.close();
        const qint64 before = peakKiB();
        QString refusal;
        try {
            BackendResponseDecoder::decodeList(response, 50000);
        } catch (const BackendListTooLong& error) {
            refusal = QString::fromUtf8(error.what());
        }
        const qint64 grownMiB = (peakKiB() - before) / 1024;
        QCOMPARE(refusal,
                 QStringLiteral("The backend's list holds %1 entries, more than the 50000 allowed for it.")
                     .arg(count));
        QVERIFY2(before > 0 && grownMiB < 16, qPrintable(QStringLiteral("grew by %1 MiB").arg(grownMiB)));

        // Without a limit of its own a list keeps to the decoder's default.
        QByteArray many = "[0";
        for (qsizetype i = 0; i < BackendResponseDecoder::kDefaultMaxListEntries; ++i)
            many += ",0";
        many += ']';
        QVERIFY_THROWS_EXCEPTION(BackendListTooLong, BackendResponseDecoder::decodeList(answer(200, many)));
        many.chop(3);
        many += ']';
        QCOMPARE(BackendResponseDecoder::decodeList(answer(200, many)).size(),
                 BackendResponseDecoder::kDefaultMaxListEntries);
    }

    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        const QByteArray utf8Name = QString::fromUtf8("Grüße").toUtf8();
        // clang-format off
        QTest::newRow("json without charset") << QByteArray("application/json") << QString::fromUtf8("Grüße");
        QTest::newRow("named utf-8") << QByteArray("text/plain; charset=UTF-8") << QString::fromUtf8("Grüße");
        QTest::newRow("text plain is latin-1") << QByteArray("text/plain") << QString::fromLatin1(utf8Name);
        QTest::newRow("missing content type") << QByteArray() << QString::fromLatin1(utf8Name);
        QTest::newRow("unknown charset")
            << QByteArray("application/json; charset=koi8-r") << QString::fromLatin1(utf8Name);
        // clang-format on
    }
    void charsets() {
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        const QByteArray body = QByteArray(R"({"name":")") + QString::fromUtf8("Grüße").toUtf8() + "\"}";
        QCOMPARE(BackendResponseDecoder::decodeObject(answer(200, body, contentType))["name"].toString(),
                 expected);
    }

    void malformedBytes() {
        QVERIFY_THROWS_EXCEPTION(BackendFormatError, BackendResponseDecoder::decode(
                                                         answer(200, "\"\xff\xfe\"", "application/json")));
        QVERIFY_THROWS_EXCEPTION(
            BackendFormatError,
            BackendResponseDecoder::decode(answer(200, "\"\xc3\xa4\"", "text/plain; charset=us-ascii")));
    }

    void orderedObjectKeepsKeyOrder() {
        const QByteArray json = BackendResponseDecoder::orderedObject({{"deviceId", "d\"1"},
                                                                       {"displayName", "Mac"},
                                                                       {"ostrovaVersion", "1.0"},
                                                                       {"operatingSystem", "macos"}});
        QCOMPARE(json,
                 QByteArray("{\"deviceId\":\"d\\\"1\",\"displayName\":\"Mac\",\"ostrovaVersion\":\"1.0\","
                            "\"operatingSystem\":\"macos\"}"));
    }

    void userModel() {
        const auto user = AuthenticatedUser::fromJson(object(
            R"({"id":"u1","username":"ada","email":"ada@x.dev","name":"Ada","avatar_url":null,"avatarUrl":"/a.png"})"));
        QCOMPARE(user.email, QString("ada@x.dev"));
        QCOMPARE(user.avatarUrl, std::optional<QString>("/a.png"));
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError, AuthenticatedUser::fromJson(object(R"({"id":"u1","email":"e","name":"n"})")));
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError,
            AuthenticatedUser::fromJson(
                object(R"({"id":"u1","username":"a","email":"e","name":"n","hasGitAccessToken":"yes"})")));
    }

    void organizationModel() {
        const auto organization =
            UserOrganization::fromJson(object(R"({"id":"o1","name":"Org","slug":"org","role":"admin"})"));
        QCOMPARE(organization.projectCount, 0);
        QCOMPARE(organization.logoUrl, std::nullopt);
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError, UserOrganization::fromJson(object(R"({"id":"o1","name":"Org","slug":"org"})")));
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError, UserOrganization::fromJson(object(
                               R"({"id":"o1","name":"Org","slug":"org","role":"a","projectCount":2.5})")));
    }

    void projectModel() {
        const auto project = UserProject::fromJson(object(
            R"({"id":"p1","name":"P","slug":"p","createdAt":"not a date","repositories":[1,{"type":"backend"}]})"));
        QCOMPARE(project.createdAt.toMSecsSinceEpoch(), 0);
        QCOMPARE(project.createdAt.timeSpec(), Qt::UTC);
        QCOMPARE(project.description, QString(""));
        QCOMPARE(project.repositories.size(), 1);
        QCOMPARE(project.repositories[0], (UserProjectRepositoryMeta{"backend", "", "", ""}));
        const auto dated = UserProject::fromJson(
            object(R"({"id":"p1","name":"P","slug":"p","createdAt":"2026-01-02T03:04:05.678Z"})"));
        QCOMPARE(dated.createdAt, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
        QVERIFY_THROWS_EXCEPTION(
            JsonTypeError,
            UserProject::fromJson(object(R"({"id":"p1","name":"P","slug":"p","repositories":{}})")));
    }

    void projectListEquality() {
        const auto base = UserProject::fromJson(object(R"({"id":"p1","name":"P","slug":"p","iconUrl":"a"})"));
        auto iconChanged = base;
        iconChanged.iconUrl = "b";
        auto renamed = base;
        renamed.name = "Q";
        QVERIFY(userProjectsListEquals({base}, {iconChanged}));
        QVERIFY(!userProjectsListEquals({base}, {renamed}));
        QVERIFY(!userProjectsListEquals({base}, {base, base}));
        auto local = base;
        local.createdAt = base.createdAt.toLocalTime();
        QVERIFY(!userProjectsListEquals({base}, {local}));
    }

    void computerRegistration() {
        const auto registration = parseDeveloperComputerRegistration(object(
            R"({"computer":{"id":"c1","randomHostname":"r","publicHostname":"pub.example"},"agentToken":"at"})"));
        QCOMPARE(registration.id, QString("c1"));
        QCOMPARE(registration.agentToken, QString("at"));
        QCOMPARE(registration.overviewUrl, QString("https://pub.example/"));
        QCOMPARE(parseDeveloperComputerRegistration(object(R"({"computer":null})")).id, QString());
        QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                 parseDeveloperComputerRegistration(object(R"({"computer":[]})")));
    }

    void randomStringsAndChallenge() {
        const QString alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";
        const QString verifier = OidcProtocol::generateRandomString(64);
        QCOMPARE(verifier.size(), 64);
        for (const QChar c : verifier)
            QVERIFY(alphabet.contains(c));
        QVERIFY(verifier != OidcProtocol::generateRandomString(64));
        // RFC 7636, appendix B.
        QCOMPARE(OidcProtocol::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                 QString("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void authorizationUrl() {
        OidcClientConfig config;
        config.authorizeUrl = "https://id.example/authorize?prompt=login&client_id=old";
        config.clientId = "desk top";
        config.scope = OidcClientConfig::defaultScope();
        const QUrl url =
            OidcProtocol::authorizationUrl(config, "http://127.0.0.1:5000/auth/callback", "chal", "st");
        QCOMPARE(url.toString(QUrl::RemoveQuery), QString("https://id.example/authorize"));
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        QStringList keys;
        for (const auto& [key, value] : items)
            keys << key;
        QCOMPARE(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                    "code_challenge_method", "state"}));
        QCOMPARE(QUrlQuery(url).queryItemValue("client_id", QUrl::FullyDecoded), QString("desk top"));
        QCOMPARE(QUrlQuery(url).queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 QString("http://127.0.0.1:5000/auth/callback"));
        QCOMPARE(QUrlQuery(url).queryItemValue("scope", QUrl::FullyDecoded),
                 QString("openid profile email offline_access"));
        QCOMPARE(QUrlQuery(url).queryItemValue("code_challenge_method"), QString("S256"));
    }

    void jwtClaims_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("exp");
        QTest::addColumn<bool>("platform");
        // clang-format off
        QTest::newRow("plain") << jwt(R"({"exp":1700000000})") << qint64(1700000000) << false;
        // 25 bytes: base64url would end in "==", which the token leaves off.
        QTest::newRow("padding left off")
            << jwt(R"({"exp":1700000000,"ab":1})") << qint64(1700000000) << false;
        QTest::newRow("padded") << jwt(R"({"exp":1700000000,"a":"b"})", true) << qint64(1700000000) << false;
        QTest::newRow("fractional exp") << jwt(R"({"exp":1700000000.5})") << qint64(-1) << false;
        QTest::newRow("platform true") << jwt(R"({"platformSession":true})") << qint64(-1) << true;
        QTest::newRow("platform text") << jwt(R"({"platformSession":"true"})") << qint64(-1) << false;
        QTest::newRow("no dot") << QString("opaque-token") << qint64(-1) << false;
        QTest::newRow("payload no object")
            << QString("a.") + QString::fromLatin1(QByteArray("[1]").toBase64()) << qint64(-1) << false;
        // clang-format on
    }
    void jwtClaims() {
        QFETCH(QString, token);
        QFETCH(qint64, exp);
        QFETCH(bool, platform);
        const auto expiry = OidcProtocol::jwtExp(token);
        QCOMPARE(expiry.has_value(), exp >= 0);
        if (expiry)
            QCOMPARE(expiry->toSecsSinceEpoch(), exp);
        QCOMPARE(OidcProtocol::jwtHasPlatformSession(token), platform);
    }

    void refreshFallsDueAtHalfLifeAtTheEarliest_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("due"); // seconds since 1970; -1: never
        const qint64 t = 1700000000;
        auto claims = [](qint64 iat, qint64 exp) {
            return jwt(QStringLiteral(R"({"iat":%1,"exp":%2})").arg(iat).arg(exp).toUtf8());
        };
        // clang-format off
        QTest::newRow("an hour: the margin") << claims(t, t + 3600) << t + 3300;
        QTest::newRow("ten minutes: the margin") << claims(t, t + 600) << t + 300;
        QTest::newRow("five minutes: half-life") << claims(t, t + 300) << t + 150;
        QTest::newRow("a minute: half-life") << claims(t, t + 60) << t + 30;
        QTest::newRow("no iat: the margin")
            << jwt(QByteArray::number(t + 60).prepend(R"({"exp":)").append('}')) << t - 240;
        QTest::newRow("iat after exp: the margin") << claims(t + 100, t + 60) << t - 240;
        QTest::newRow("fractional iat: the margin")
            << jwt(QStringLiteral(R"({"iat":%1.5,"exp":%2})").arg(t).arg(t + 60).toUtf8()) << t - 240;
        QTest::newRow("no exp") << jwt(QStringLiteral(R"({"iat":%1})").arg(t).toUtf8()) << qint64(-1);
        // clang-format on
    }
    void refreshFallsDueAtHalfLifeAtTheEarliest() {
        QFETCH(QString, token);
        QFETCH(qint64, due);
        const auto at = OidcProtocol::refreshDueAt(token, std::chrono::seconds(300));
        QCOMPARE(at.has_value(), due >= 0);
        if (at)
            QCOMPARE(at->toSecsSinceEpoch(), due);
    }

    void responseIssuer_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("discovered");
        QTest::addColumn<bool>("promised");
        QTest::addColumn<std::optional<QString>>("iss");
        QTest::addColumn<bool>("accepted");
        const QString id = QStringLiteral("https://id.example/application/o/app/");
        const std::optional<QString> none;
        // clang-format off
        QTest::newRow("the issuer") << id << id << true << std::optional<QString>(id) << true;
        QTest::newRow("another issuer")
            << id << id << true << std::optional<QString>("https://evil.example/") << false;
        QTest::newRow("not exactly the document's form")
            << id << id << false << std::optional<QString>(id.chopped(1)) << false;
        QTest::newRow("empty iss") << id << id << false << std::optional<QString>("") << false;
        QTest::newRow("missing although promised") << id << id << true << none << false;
        QTest::newRow("missing and not promised") << id << id << false << none << true;
        QTest::newRow("no document: the configured form")
            << id << QString() << false << std::optional<QString>(id) << true;
        QTest::newRow("no document: another issuer")
            << id << QString() << false << std::optional<QString>("https://evil.example/") << false;
        QTest::newRow("no issuer known")
            << QString() << QString() << false << std::optional<QString>(id) << true;
        // clang-format on
    }
    void responseIssuer() {
        QFETCH(QString, configured);
        QFETCH(QString, discovered);
        QFETCH(bool, promised);
        QFETCH(std::optional<QString>, iss);
        QFETCH(bool, accepted);
        OidcClientConfig config;
        config.issuer = configured;
        config.discoveredIssuer = discovered;
        config.issParameterSupported = promised;
        QCOMPARE(OidcProtocol::acceptsResponseIssuer(config, iss), accepted);
    }

    void tokenEndpointErrors_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("error"); // empty: no OAuth error
        // clang-format off
        QTest::newRow("with description")
            << QByteArray(R"({"error":"invalid_grant","error_description":"Code expired."})")
            << "Der Anmeldedienst hat die Anmeldung abgelehnt: Code expired."
            << "invalid_grant";
        QTest::newRow("without description")
            << QByteArray(R"({"error":"invalid_client"})") << "Der Anmeldedienst hat die Anmeldung abgelehnt."
            << "invalid_client";
        QTest::newRow("description over lines")
            << QByteArray(R"({"error":"invalid_grant","error_description":"Code
expired."})")
            << "Der Anmeldedienst hat die Anmeldung abgelehnt: Code expired."
            << "invalid_grant";
        QTest::newRow("error not text")
            << QByteArray(R"({"error":7})") << "Backend request failed with status 400."
            << "";
        QTest::newRow("backend message") << QByteArray(R"({"message":"Ungültig"})") << "Ungültig"
                                         << "";
        QTest::newRow("no JSON") << QByteArray("<html>") << "Backend request failed with status 400." << "";
        // clang-format on
    }
    void tokenEndpointErrors() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, error);
        try {
            OidcProtocol::decodeTokenResponse(answer(400, body));
            QFAIL("an error answer was taken");
        } catch (const OAuthErrorException& raised) {
            QCOMPARE(raised.error(), error);
            QCOMPARE(raised.message(), message);
            QCOMPARE(raised.statusCode(), std::optional<int>(400));
        } catch (const BackendRequestException& raised) {
            QVERIFY(error.isEmpty());
            QCOMPARE(raised.message(), message);
        } catch (const BackendFormatError&) {
            QVERIFY(message.isEmpty());
        }
        QCOMPARE(OidcProtocol::decodeTokenResponse(answer(200, R"({"error":"x","access_token":"a"})"))
                     .value("access_token"),
                 QJsonValue("a"));
    }

    void safeEndpoints() {
        QVERIFY(OidcProtocol::isSafeEndpoint(QUrl("https://id.example/token")));
        QVERIFY(OidcProtocol::isSafeEndpoint(QUrl("http://127.0.0.1:9000/token")));
        QVERIFY(OidcProtocol::isSafeEndpoint(QUrl("http://localhost:9000/token")));
        QVERIFY(!OidcProtocol::isSafeEndpoint(QUrl("http://id.example/token")));
        QVERIFY(!OidcProtocol::isSafeEndpoint(QUrl("ftp://id.example/token")));
    }
};

QTEST_GUILESS_MAIN(SessionModelsTest)
#include "test_session_models.moc"
