#include "services/remote/desktop_gateway_page.h"

#include "services/remote/desktop_client_module.h"
#include "utils/language_rules.h"
#include "utils/resource_text.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct PageTexts {
    const char* lang;
    const char* lead;
    const char* open;
    const char* connection;
    const char* collapse;
    const char* address;
    const char* type;
    const char* resolution;
    const char* status;
    const char* browser;
    const char* connected;
    const char* disconnect;
    const char* connecting;
    const char* waiting;
    const char* notReady;
    const char* ended;
    const char* failed;
};

const PageTexts kEnglish{"en",
                         "Open this workspace in the browser.",
                         "Open",
                         "Connection",
                         "Collapse",
                         "Address",
                         "Type",
                         "Resolution",
                         "Status",
                         "Browser",
                         "Connected",
                         "Disconnect",
                         "Connecting to the desktop…",
                         "Preparing the desktop…",
                         "The desktop service is not ready yet.",
                         "Desktop disconnected.",
                         "The desktop could not be started."};

const PageTexts kGerman{"de",
                        "Damit du diesen Workspace im Browser öffnen kannst.",
                        "Öffnen",
                        "Verbindung",
                        "Zuklappen",
                        "Adresse",
                        "Art",
                        "Auflösung",
                        "Status",
                        "Browser",
                        "Verbunden",
                        "Trennen",
                        "Desktop wird verbunden…",
                        "Desktop wird vorbereitet…",
                        "Desktop-Dienst ist noch nicht bereit.",
                        "Desktop getrennt.",
                        "Desktop konnte nicht gestartet werden."};

QString escapeHtml(const QString& text) { return text.toHtmlEscaped(); }

QString t(const char* text) { return QString::fromUtf8(text); }

// The brand mark: the app's logo as inline vector graphics.
const char* const kLogo =
    R"(<svg class="mark" viewBox="0 0 320 152" width="40" height="19" aria-hidden="true" focusable="false">)"
    R"(<path d="M8 12h44l30 92 30-92h32l30 92 30-92h44l-54 140h-36l-30-86-30 86h-36z" fill="#7aa7ff"/>)"
    R"(<circle cx="292" cy="128" r="20" fill="#4fd1a5"/></svg>)";

QString pageStyle() { return serviceScript(QStringLiteral("remote/desktop_gateway_page.css")); }

// Runs in the browser. The client module is fetched, its SHA-384 compared with the digest of
// the build, and only the verified bytes are imported.
QString pageScript() { return serviceScript(QStringLiteral("remote/desktop_gateway_page.js")); }

QString scriptLiteral(const QJsonObject& object) {
    // "</" would end the script element early.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
        .replace(QLatin1String("</"), QLatin1String("<\\/"));
}

} // namespace

DesktopPageLanguage desktopPageLanguage(const std::optional<QString>& lang,
                                        const std::optional<QString>& acceptLanguage) {
    std::optional<QString> code = overviewLanguageCode(lang);
    if (!code)
        code = resolveOverviewLanguageFromAcceptLanguage(acceptLanguage);
    return *code == QLatin1String("de") ? DesktopPageLanguage::de : DesktopPageLanguage::en;
}

QString desktopPageInitialStatus(DesktopPageLanguage language, bool vncListening, bool rdpListening,
                                 int rdpPort) {
    const bool german = language == DesktopPageLanguage::de;
    if (vncListening)
        return {};
    if (rdpListening)
        return german ? QStringLiteral("Der Desktop wird vorbereitet.")
                      : QStringLiteral("The desktop is getting ready.");
    return german ? QStringLiteral("Auf Port %1 läuft kein Desktop-Dienst.").arg(rdpPort)
                  : QStringLiteral("No desktop service is listening on port %1.").arg(rdpPort);
}

QString desktopClientModulePath() { return QStringLiteral("/rdp/novnc-rfb.js"); }

QByteArray desktopClientModule() {
    QFile file(QStringLiteral(":/desktop-gateway/novnc-rfb.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray desktopGatewayOffPage() {
    return QByteArrayLiteral("<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\">"
                             "<title>Wendmark Desktop</title></head><body>"
                             "<h1 id=\"rdp-title\">Wendmark Desktop</h1>"
                             "<p id=\"rdp-status\">RDP-Gateway ist aus.</p></body></html>");
}

QByteArray desktopGatewayPage(DesktopPageLanguage language, const QString& initialStatus) {
    const PageTexts& x = language == DesktopPageLanguage::de ? kGerman : kEnglish;
    const QJsonObject texts{
        {QStringLiteral("connected"), t(x.connected)}, {QStringLiteral("connecting"), t(x.connecting)},
        {QStringLiteral("waiting"), t(x.waiting)},     {QStringLiteral("notReady"), t(x.notReady)},
        {QStringLiteral("ended"), t(x.ended)},         {QStringLiteral("failed"), t(x.failed)}};
    const QJsonObject client{{QStringLiteral("path"), desktopClientModulePath()},
                             {QStringLiteral("sha384"), desktopClientModuleDigest()}};
    QString script = pageScript();
    script.replace(QLatin1String("__TEXTS__"), scriptLiteral(texts));
    script.replace(QLatin1String("__CLIENT__"), scriptLiteral(client));
    const QString logo = QString::fromUtf8(kLogo);

    QString html;
    html +=
        QStringLiteral("<!doctype html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">").arg(t(x.lang));
    html += QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    html += QStringLiteral("<title>Web Desktop</title><style>") + pageStyle() +
            QStringLiteral("</style></head><body>");
    html += QStringLiteral("<main id=\"rdp-intro\"><section class=\"card\">");
    html += QStringLiteral("<div class=\"brand\">") + logo + QStringLiteral("<span>Wendmark</span></div>");
    html += QStringLiteral("<h1 id=\"rdp-title\">Web Desktop</h1>");
    html += QStringLiteral("<p class=\"lead\">") + escapeHtml(t(x.lead)) + QStringLiteral("</p>");
    html += QStringLiteral("<p id=\"rdp-status\" role=\"status\">") + escapeHtml(initialStatus) +
            QStringLiteral("</p>");
    html += QStringLiteral("<button id=\"rdp-connect\" type=\"button\">") + escapeHtml(t(x.open)) +
            QStringLiteral("</button></section></main>");
    html += QStringLiteral("<div id=\"rdp-stage\" hidden><div id=\"rdp-screen\"></div>");
    html += QStringLiteral(
                "<button id=\"rdp-panel-toggle\" class=\"quiet\" type=\"button\" aria-expanded=\"false\" "
                "aria-controls=\"rdp-panel\" aria-label=\"%1\">")
                .arg(escapeHtml(t(x.connection))) +
            logo + QStringLiteral("</button>");
    html += QStringLiteral("<section id=\"rdp-panel\" hidden><h2>Wendmark</h2><dl>");
    html += QStringLiteral("<dt>%1</dt><dd id=\"rdp-address\"></dd>").arg(escapeHtml(t(x.address)));
    html += QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(escapeHtml(t(x.type)), escapeHtml(t(x.browser)));
    html += QStringLiteral("<dt>%1</dt><dd id=\"rdp-resolution\">—</dd>").arg(escapeHtml(t(x.resolution)));
    html += QStringLiteral("<dt>%1</dt><dd id=\"rdp-panel-status\"></dd></dl>").arg(escapeHtml(t(x.status)));
    html += QStringLiteral(
                "<div class=\"row\"><button id=\"rdp-panel-collapse\" class=\"quiet\" type=\"button\">%1"
                "</button><button id=\"rdp-disconnect\" type=\"button\">%2</button></div>")
                .arg(escapeHtml(t(x.collapse)), escapeHtml(t(x.disconnect)));
    html += QStringLiteral("</section></div><script type=\"module\">") + script +
            QStringLiteral("</script></body></html>\n");
    return html.toUtf8();
}
