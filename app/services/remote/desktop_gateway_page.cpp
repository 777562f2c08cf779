#include "services/remote/desktop_gateway_page.h"

#include "services/remote/desktop_client_module.h"
#include "utils/language_rules.h"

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

QString escapeHtml(const QString& text) {
    return text.toHtmlEscaped();
}

QString t(const char* text) {
    return QString::fromUtf8(text);
}

// The brand mark: the app's logo as inline vector graphics.
const char* const kLogo =
    R"(<svg class="mark" viewBox="0 0 320 152" width="40" height="19" aria-hidden="true" focusable="false">)"
    R"(<path d="M8 12h44l30 92 30-92h32l30 92 30-92h44l-54 140h-36l-30-86-30 86h-36z" fill="#7aa7ff"/>)"
    R"(<circle cx="292" cy="128" r="20" fill="#4fd1a5"/></svg>)";

const char* const kStyle = R"(
:root { color-scheme: dark; }
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; background: #15181d; color: #e7eaf0;
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", sans-serif; }
.brand { display: flex; align-items: center; gap: 10px; font-weight: 600; letter-spacing: .02em; color: #aeb7c6; }
#rdp-intro { min-height: 100%; display: grid; place-items: center; padding: 24px; }
.card { width: min(420px, 100%); background: #1d2128; border: 1px solid #2a303a; border-radius: 14px;
  padding: 28px; box-shadow: 0 12px 40px rgba(0,0,0,.35); }
h1 { margin: 18px 0 6px; font-size: 24px; }
.lead { margin: 0 0 18px; color: #aeb7c6; }
#rdp-status { min-height: 1.5em; margin: 0 0 18px; color: #f3c66b; }
button { font: inherit; border-radius: 8px; border: 0; padding: 9px 18px; cursor: pointer; }
#rdp-connect { background: #3b6fe0; color: #fff; }
#rdp-connect:disabled { opacity: .55; cursor: default; }
#rdp-stage { position: fixed; inset: 0; }
#rdp-screen { position: absolute; inset: 0; }
#rdp-panel-toggle { position: absolute; top: 12px; right: 12px; z-index: 2; background: #1d2128ee;
  border: 1px solid #2a303a; padding: 6px 8px; }
#rdp-panel { position: absolute; top: 56px; right: 12px; z-index: 2; width: 260px; background: #1d2128f2;
  border: 1px solid #2a303a; border-radius: 12px; padding: 14px 16px; }
#rdp-panel h2 { margin: 0 0 10px; font-size: 15px; }
#rdp-panel dl { display: grid; grid-template-columns: auto 1fr; gap: 4px 12px; margin: 0 0 14px; }
#rdp-panel dt { color: #8b95a6; }
#rdp-panel dd { margin: 0; overflow-wrap: anywhere; }
.row { display: flex; gap: 8px; justify-content: flex-end; }
.quiet { background: #2a303a; color: #e7eaf0; }
#rdp-disconnect { background: #b3403a; color: #fff; }
[hidden] { display: none !important; }
)";

// Runs in the browser. The client module is fetched, its SHA-384 compared with the digest of
// the build, and only the verified bytes are imported.
const char* const kScript = R"(
const T = __TEXTS__;
const CLIENT = __CLIENT__;
const $ = (id) => document.getElementById(id);
const intro = $("rdp-intro"), stage = $("rdp-stage"), screen = $("rdp-screen");
const statusLine = $("rdp-status"), openButton = $("rdp-connect");
const panel = $("rdp-panel"), toggle = $("rdp-panel-toggle");
let client = null;
let userEnded = false;
$("rdp-address").textContent = location.host;

function showIntro(text) {
  stage.hidden = true;
  intro.hidden = false;
  statusLine.textContent = text;
  openButton.disabled = false;
}
function setPanel(open) {
  panel.hidden = !open;
  toggle.setAttribute("aria-expanded", open ? "true" : "false");
}
toggle.addEventListener("click", () => setPanel(panel.hidden));
$("rdp-panel-collapse").addEventListener("click", () => setPanel(false));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function armDesktop() {
  let answer = null;
  for (let attempt = 0; attempt < 20; attempt++) {
    const response = await fetch("/rdp/arm", { method: "POST" });
    answer = await response.json();
    if (answer && answer.vnc === true) return answer;
    statusLine.textContent = T.waiting;
    await sleep(2000);
  }
  return answer;
}

// Browsers offer WebCrypto only in secure contexts; a page reached over plain http on the local
// network computes the digest itself (FIPS 180-4, constants derived from the primes).
function sha384Fallback(buffer) {
  const M = (1n << 64n) - 1n;
  const primes = [];
  for (let n = 2; primes.length < 80; n++) if (primes.every((p) => n % p)) primes.push(n);
  const root = (v, k) => {
    const K = BigInt(k);
    let x = 1n << BigInt(Math.ceil(v.toString(2).length / k));
    for (;;) {
      const y = ((K - 1n) * x + v / x ** (K - 1n)) / K;
      if (y >= x) return x;
      x = y;
    }
  };
  const fraction = (p, k) => root(BigInt(p) << BigInt(64 * k), k) & M;
  const K = primes.map((p) => fraction(p, 3));
  let H = primes.slice(8, 16).map((p) => fraction(p, 2));
  const rotr = (x, n) => ((x >> BigInt(n)) | (x << BigInt(64 - n))) & M;
  const bytes = new Uint8Array(buffer);
  const padded = new Uint8Array(Math.ceil((bytes.length + 17) / 128) * 128);
  padded.set(bytes);
  padded[bytes.length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setBigUint64(padded.length - 8, BigInt(bytes.length) * 8n);
  const W = new Array(80);
  for (let offset = 0; offset < padded.length; offset += 128) {
    for (let t = 0; t < 16; t++) W[t] = view.getBigUint64(offset + t * 8);
    for (let t = 16; t < 80; t++) {
      const s0 = rotr(W[t - 15], 1) ^ rotr(W[t - 15], 8) ^ (W[t - 15] >> 7n);
      const s1 = rotr(W[t - 2], 19) ^ rotr(W[t - 2], 61) ^ (W[t - 2] >> 6n);
      W[t] = (W[t - 16] + s0 + W[t - 7] + s1) & M;
    }
    let [a, b, c, d, e, f, g, h] = H;
    for (let t = 0; t < 80; t++) {
      const t1 = (h + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + ((e & f) ^ (~e & M & g)) + K[t] + W[t]) & M;
      const t2 = ((rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c))) & M;
      h = g; g = f; f = e; e = (d + t1) & M; d = c; c = b; b = a; a = (t1 + t2) & M;
    }
    H = [a, b, c, d, e, f, g, h].map((v, i) => (v + H[i]) & M);
  }
  return H.slice(0, 6).map((v) => v.toString(16).padStart(16, "0")).join("");
}

async function sha384Hex(bytes) {
  if (!globalThis.crypto || !crypto.subtle) return sha384Fallback(bytes);
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-384", bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

async function loadClient() {
  const response = await fetch(CLIENT.path, { cache: "no-store" });
  if (!response.ok) throw new Error("HTTP " + response.status);
  const bytes = await response.arrayBuffer();
  if ((await sha384Hex(bytes)) !== CLIENT.sha384) throw new Error("integrity check failed");
  const url = URL.createObjectURL(new Blob([bytes], { type: "text/javascript" }));
  try {
    const module = await import(url);
    let RFB = module.default;
    if (typeof RFB !== "function") RFB = RFB && RFB.default;
    if (typeof RFB !== "function") throw new Error("no client class");
    return RFB;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function watchSize() {
  const report = (canvas) => {
    if (canvas.width > 0 && canvas.height > 0) $("rdp-resolution").textContent = canvas.width + " × " + canvas.height;
  };
  const observer = new MutationObserver(() => {
    const canvas = screen.querySelector("canvas");
    if (canvas) report(canvas);
  });
  observer.observe(screen, { subtree: true, childList: true, attributes: true, attributeFilter: ["width", "height"] });
  return observer;
}

openButton.addEventListener("click", async () => {
  openButton.disabled = true;
  statusLine.textContent = T.connecting;
  try {
    const answer = await armDesktop();
    if (!answer || answer.vnc !== true) {
      showIntro((answer && answer.message) || T.notReady);
      return;
    }
    const RFB = await loadClient();
    intro.hidden = true;
    stage.hidden = false;
    await new Promise((resolve) => requestAnimationFrame(resolve));
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    userEnded = false;
    const observer = watchSize();
    client = new RFB(screen, scheme + "//" + location.host + "/desktop/ws");
    client.scaleViewport = true;
    client.resizeSession = false;
    client.background = "#15181d";
    client.qualityLevel = 0;
    client.compressionLevel = 9;
    client.addEventListener("connect", () => {
      statusLine.textContent = T.connected;
      $("rdp-panel-status").textContent = T.connected;
    });
    client.addEventListener("disconnect", () => {
      observer.disconnect();
      client = null;
      if (!userEnded) showIntro(T.ended);
    });
  } catch (error) {
    showIntro(T.failed + (error && error.message ? ": " + error.message : ""));
  }
});

$("rdp-disconnect").addEventListener("click", () => {
  userEnded = true;
  if (client) client.disconnect();
  client = null;
  setPanel(false);
  showIntro(T.ended);
});
)";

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

QString desktopClientModulePath() {
    return QStringLiteral("/rdp/novnc-rfb.js");
}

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
    QString script = QString::fromUtf8(kScript);
    script.replace(QLatin1String("__TEXTS__"), scriptLiteral(texts));
    script.replace(QLatin1String("__CLIENT__"), scriptLiteral(client));
    const QString logo = QString::fromUtf8(kLogo);

    QString html;
    html +=
        QStringLiteral("<!doctype html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">").arg(t(x.lang));
    html += QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    html += QStringLiteral("<title>Web Desktop</title><style>") + QString::fromUtf8(kStyle) +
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
