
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
