// The station's console: one WebSocket with the token from this page's address or pasted
// into it. Whatever the station or the air sends is put into the page as text, never as
// markup.
"use strict";
(function () {
  // Taken out of the address bar at once, so that Back and the address bar do not show it;
  // kept only in this closure for a reconnect. The browser's history has the address it
  // was opened with all the same: a token pasted into the page never gets there.
  let token = new URLSearchParams(window.location.search).get("token") || "";
  window.history.replaceState(null, "", window.location.pathname);
  const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
  const address = () => scheme + "//" + window.location.host + "/api?token=" + encodeURIComponent(token);

  const $ = (id) => document.getElementById(id);
  const MAX_LINES = 3000;
  const RX_DEFAULT = "#000000";

  let socket = null;
  let greeted = false;
  let access = null;
  let nextId = 1;
  const waiting = new Map(); // command id -> what to do with its result

  // ---- commands and results

  function command(type, fields, done) {
    if (!socket || socket.readyState !== WebSocket.OPEN || !greeted) {
      if (done) done({ ok: false, error: "not connected" });
      return;
    }
    const id = nextId++;
    if (done) waiting.set(id, done);
    socket.send(JSON.stringify(Object.assign({ type: type, id: id }, fields || {})));
  }

  function failAll() {
    const callbacks = Array.from(waiting.values());
    waiting.clear();
    for (const done of callbacks) done({ ok: false, error: "not connected" });
  }

  // ---- connection

  function setConnection(state, text) {
    const badge = $("connection");
    badge.dataset.state = state;
    badge.textContent = text;
  }

  function connect() {
    greeted = false;
    access = null;
    $("reconnect").hidden = true;
    setConnection("connecting", "connecting");
    updateControls();
    socket = new WebSocket(address());
    const mine = socket;
    socket.addEventListener("message", function (e) {
      if (mine !== socket) return;
      let message;
      try {
        message = JSON.parse(e.data);
      } catch (err) {
        return;
      }
      if (message && typeof message === "object") handle(message);
    });
    socket.addEventListener("close", function (e) {
      if (mine !== socket) return;
      const wasGreeted = greeted;
      greeted = false;
      access = null;
      failAll();
      // Nothing stale stays on show as if it were live.
      showLinkState(null);
      clearLevel();
      // 1008 is the station saying no (a wrong token, too many clients, a flood): trying
      // again the same way cannot help, so nothing retries on its own.
      if (e.code === 1008) {
        setConnection("refused", e.reason ? "refused: " + e.reason : "refused");
        $("reconnect").hidden = !wasGreeted;
        $("token-box").hidden = wasGreeted; // never greeted: the token itself was wrong
      } else {
        setConnection("lost", "connection lost (" + e.code + ")");
        $("reconnect").hidden = false;
      }
      updateControls();
    });
  }

  $("reconnect").addEventListener("click", connect);

  function connectWithPasted() {
    const field = $("token");
    const pasted = field.value.trim();
    field.value = "";
    if (!pasted) return;
    token = pasted;
    $("token-box").hidden = true;
    connect();
  }

  $("token-go").addEventListener("click", connectWithPasted);
  $("token").addEventListener("keydown", function (e) {
    if (e.key === "Enter") connectWithPasted();
  });

  // ---- events from the station

  function handle(m) {
    switch (m.type) {
      case "hello":
        return onHello(m);
      case "result": {
        const done = waiting.get(m.id);
        if (done) {
          waiting.delete(m.id);
          done(m);
        }
        return;
      }
      case "rx":
        return appendRx(String(m.text || ""), m.colour);
      case "frame":
        return onFrame(m);
      case "heard":
        return onHeard(m);
      case "state":
        return showLinkState(m.state);
      case "level":
        return showLevel(m.snr, m.open);
      case "alert":
        return openAlert(m.alert, String(m.text || ""));
      case "alert_closed":
        return closeAlert(m.alert);
      case "spectrum":
        return drawSpectrum(m);
      case "note":
        return addNote(m.caption, m.text);
      default:
        return;
    }
  }

  // What the station tells its operator, newest first; a message box's caption before it.
  const MAX_NOTES = 50;
  function addNote(caption, text) {
    const item = document.createElement("li");
    const when = new Date();
    item.textContent = when.toTimeString().slice(0, 5) + "  " +
      (typeof caption === "string" && caption ? "[" + caption + "] " : "") + String(text || "");
    const list = $("note-list");
    list.insertBefore(item, list.firstChild);
    while (list.children.length > MAX_NOTES) list.removeChild(list.lastChild);
    $("notes-empty").hidden = true;
  }

  function onHello(m) {
    greeted = true;
    access = m.access === "operate" ? "operate" : "watch";
    setConnection("connected", access === "operate" ? "connected" : "connected, watching");
    const who = [m.call, m.locator].filter((x) => typeof x === "string" && x).join(" ");
    $("station").textContent = who || "—";
    showLinkState(m.state);
    // The greeting names no open alerts, and a restarted station numbers them anew: banners
    // from before would acknowledge the wrong ones.
    for (const number of Array.from(alerts.keys())) closeAlert(number);
    updateControls();
    command("heard", {}, function (r) {
      if (r.ok) onHeard(r);
    });
    refreshFiles();
  }

  // Everything that commands needs a greeted connection; what transmits needs operate.
  function updateControls() {
    const canWatch = greeted;
    const canOperate = greeted && access === "operate";
    for (const el of document.querySelectorAll(".operate, #tx, #call, #ask-text")) {
      el.disabled = !canOperate;
    }
    for (const el of document.querySelectorAll(".watch")) el.disabled = !canWatch;
    for (const el of document.querySelectorAll("#alerts button")) el.disabled = !canOperate;
    const watching = greeted && access === "watch";
    $("access-note").hidden = !watching;
    $("tx").placeholder = watching
      ? "watching only: this token cannot transmit"
      : "type a line, Enter sends";
  }

  // ---- receive pane: one element per line, text nodes only

  const rx = $("rx");

  function newLine() {
    const line = document.createElement("div");
    line.className = "line";
    rx.appendChild(line);
    return line;
  }

  function addText(line, text, colour) {
    const last = line.lastElementChild;
    if (last && last.dataset.colour === colour) {
      last.firstChild.appendData(text);
      return;
    }
    const span = document.createElement("span");
    span.dataset.colour = colour;
    span.style.color = colour;
    span.appendChild(document.createTextNode(text));
    line.appendChild(span);
  }

  function appendRx(text, colour) {
    if (typeof colour !== "string" || !/^#[0-9a-fA-F]{6}$/.test(colour)) colour = RX_DEFAULT;
    // Line ends as the pane shows them; other control characters show nothing.
    const clean = text.replace(/\r\n?/g, "\n").replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, "");
    const atEnd = rx.scrollTop + rx.clientHeight >= rx.scrollHeight - 8;
    let line = rx.lastElementChild || newLine();
    const pieces = clean.split("\n");
    pieces.forEach(function (piece, i) {
      if (i > 0) line = newLine();
      if (piece) addText(line, piece, colour);
    });
    // Dropped in batches so that a busy band does not cut a line off at every character.
    if (rx.childElementCount > MAX_LINES + 100) {
      while (rx.childElementCount > MAX_LINES) rx.removeChild(rx.firstElementChild);
    }
    if (atEnd) rx.scrollTop = rx.scrollHeight;
  }

  // ---- transmit line

  $("tx-form").addEventListener("submit", function (e) {
    e.preventDefault();
    const input = $("tx");
    const text = input.value;
    if (!text) return;
    $("tx-error").textContent = "";
    command("send", { text: text }, function (r) {
      if (r.ok) {
        if (input.value === text) input.value = "";
      } else {
        $("tx-error").textContent = r.error || "refused";
      }
    });
  });
  $("tx").addEventListener("input", function () {
    $("tx-error").textContent = "";
  });

  // ---- link state and meter

  for (const button of document.querySelectorAll("#link button[data-command]")) {
    button.addEventListener("click", function () {
      command(button.dataset.command, {}, function (r) {
        if (!r.ok) $("tx-error").textContent = r.error || "refused";
      });
    });
  }

  const STATE_NAMES = { receive: "receiving", transmit: "transmitting", pause: "paused" };

  function showLinkState(state) {
    const badge = $("link-state");
    const known = Object.prototype.hasOwnProperty.call(STATE_NAMES, state);
    badge.dataset.state = known ? state : "";
    badge.textContent = known ? STATE_NAMES[state] : "—";
    for (const button of document.querySelectorAll("#link button[data-command]")) {
      button.setAttribute("aria-pressed", String(button.dataset.command === state));
    }
  }

  // The meter's scale: the band's weakest copy to a strong local signal.
  const METER_LOW = -15;
  const METER_HIGH = 35;

  function clearLevel() {
    $("meter-fill").style.width = "0";
    $("meter-value").textContent = "—";
    $("squelch").dataset.open = "";
    $("squelch").textContent = "squelch";
  }

  function showLevel(snr, open) {
    if (typeof snr !== "number" || !isFinite(snr)) return;
    const share = (Math.min(Math.max(snr, METER_LOW), METER_HIGH) - METER_LOW) / (METER_HIGH - METER_LOW);
    $("meter-fill").style.width = (share * 100).toFixed(1) + "%";
    $("meter-value").textContent = snr.toFixed(1) + " dB";
    const squelch = $("squelch");
    squelch.dataset.open = open ? "yes" : "no";
    squelch.textContent = open ? "open" : "closed";
  }

  // ---- heard list: S/N and time of the last frame from each call

  let heardCalls = [];
  const lastHeard = new Map(); // call -> {snr, time}, from the station or from frames seen here

  function onFrame(m) {
    if (typeof m.from !== "string" || !m.from) return;
    lastHeard.set(m.from, { snr: m.snr, time: m.time });
    renderHeard();
  }

  function onHeard(m) {
    if (!Array.isArray(m.calls)) return;
    heardCalls = Array.from(new Set(m.calls.filter((c) => typeof c === "string")));
    if (Array.isArray(m.stations)) {
      for (const s of m.stations) {
        if (!s || typeof s.call !== "string") continue;
        if (s.snr === null && s.time === null) continue;
        lastHeard.set(s.call, { snr: s.snr, time: s.time });
      }
    }
    renderHeard();
  }

  function age(time) {
    const then = Date.parse(time);
    if (!isFinite(then)) return "";
    const seconds = Math.max(0, (Date.now() - then) / 1000);
    if (seconds < 60) return "just now";
    if (seconds < 3600) return Math.floor(seconds / 60) + " min ago";
    if (seconds < 48 * 3600) return Math.floor(seconds / 3600) + " h ago";
    return Math.floor(seconds / 86400) + " d ago";
  }

  function heardDetail(call) {
    const info = lastHeard.get(call);
    if (!info) return "";
    const shown = [];
    if (typeof info.snr === "number") shown.push(info.snr + " dB");
    if (typeof info.time === "string") {
      const ago = age(info.time);
      if (ago) shown.push(ago);
    }
    return shown.join(", ");
  }

  // Updated in place: an entry keeps its element, and so the focus and a tap in progress.
  function renderHeard() {
    const list = $("heard-list");
    const chosen = $("call").value.trim().toUpperCase();
    const entries = new Map();
    for (const item of Array.from(list.children)) entries.set(item.dataset.call, item);
    const wanted = new Set(heardCalls);
    for (const [call, item] of entries) {
      if (!wanted.has(call)) item.remove();
    }
    heardCalls.forEach(function (call, i) {
      let item = entries.get(call);
      if (!item) item = heardEntry(call);
      const button = item.firstElementChild;
      button.setAttribute("aria-pressed", String(call.toUpperCase() === chosen));
      const detail = heardDetail(call);
      if (button.lastElementChild.textContent !== detail) button.lastElementChild.textContent = detail;
      // In the station's order, moving only what is out of place.
      if (list.children[i] !== item) list.insertBefore(item, list.children[i] || null);
    });
    $("heard-empty").hidden = heardCalls.length > 0;
  }

  function heardEntry(call) {
    const item = document.createElement("li");
    item.dataset.call = call;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "heard-call";
    button.dataset.call = call;
    const name = document.createElement("span");
    name.className = "call";
    name.textContent = call;
    const detail = document.createElement("span");
    detail.className = "detail";
    button.append(name, detail);
    button.addEventListener("click", function () {
      $("call").value = call;
      renderHeard();
    });
    item.appendChild(button);
    return item;
  }

  // Ages move on without any event.
  window.setInterval(renderHeard, 10000);
  $("call").addEventListener("input", renderHeard);

  // ---- directed commands on the chosen call

  for (const button of document.querySelectorAll("#directed button[data-ask]")) {
    button.addEventListener("click", function () {
      const status = $("ask-status");
      const call = $("call").value.trim();
      const fields = { call: call, command: button.dataset.ask };
      if (!call) {
        status.textContent = "choose a call first";
        return;
      }
      if (button.dataset.text) {
        const text = $("ask-text").value;
        if (!text) {
          status.textContent = button.textContent + " needs a text";
          return;
        }
        fields.text = text;
      }
      status.textContent = "";
      command("ask", fields, function (r) {
        status.textContent = r.ok
          ? button.textContent + " sent to " + call
          : r.error || "refused";
        status.dataset.ok = r.ok ? "yes" : "no";
      });
    });
  }

  // ---- alerts

  const alerts = new Map(); // alert number -> banner

  function openAlert(number, text) {
    if (typeof number !== "number" || alerts.has(number)) return;
    const banner = document.createElement("div");
    banner.className = "alert";
    banner.setAttribute("role", "alert");
    banner.dataset.alert = String(number);
    const words = document.createElement("p");
    words.className = "alert-text";
    words.textContent = text;
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Acknowledge";
    button.disabled = access !== "operate";
    const refusal = document.createElement("span");
    refusal.className = "refusal";
    button.addEventListener("click", function () {
      button.disabled = true;
      command("acknowledge", { alert: number }, function (r) {
        if (r.ok) return; // alert_closed takes the banner away
        if (r.error === "no such alert") {
          closeAlert(number);
          return;
        }
        refusal.textContent = r.error || "refused";
        button.disabled = access !== "operate";
      });
    });
    banner.append(words, button, refusal);
    $("alerts").appendChild(banner);
    alerts.set(number, banner);
  }

  function closeAlert(number) {
    const banner = alerts.get(number);
    if (!banner) return;
    banner.remove();
    alerts.delete(number);
  }

  // ---- waterfall: newest row on top, in the window's own palette

  const canvas = $("waterfall");
  const paint = canvas.getContext("2d", { alpha: false });

  function palette(name) {
    if (name === "green") return (v) => [v, Math.min(2 * v, 255), v];
    return (v) => [v, v, Math.min(2 * v, 255)];
  }

  function decodeLevels(text) {
    let raw;
    try {
      raw = window.atob(text);
    } catch (err) {
      return null;
    }
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function hz(value) {
    return Math.round(value) + " Hz";
  }

  function drawSpectrum(m) {
    if (typeof m.levels !== "string") return;
    const levels = decodeLevels(m.levels);
    if (!levels || levels.length === 0 || levels.length > 8192) return;
    if (canvas.width !== levels.length) {
      canvas.width = levels.length; // also clears it: the old rows were other bins
      paint.fillStyle = "#000";
      paint.fillRect(0, 0, canvas.width, canvas.height);
    }
    paint.imageSmoothingEnabled = false;
    paint.drawImage(canvas, 0, 0, canvas.width, canvas.height - 1, 0, 1, canvas.width, canvas.height - 1);
    const row = paint.createImageData(levels.length, 1);
    const colourOf = palette(m.palette);
    for (let i = 0; i < levels.length; i++) {
      const c = colourOf(levels[i]);
      row.data[4 * i] = c[0];
      row.data[4 * i + 1] = c[1];
      row.data[4 * i + 2] = c[2];
      row.data[4 * i + 3] = 255;
    }
    paint.putImageData(row, 0, 0);
    $("waterfall-note").hidden = true;
    if (typeof m.first_hz === "number" && typeof m.step_hz === "number") {
      $("waterfall-low").textContent = hz(m.first_hz);
      $("waterfall-high").textContent = hz(m.first_hz + m.step_hz * (levels.length - 1));
    }
  }

  // ---- files in Shared

  function sizeText(bytes) {
    if (typeof bytes !== "number") return "";
    return bytes < 1024 ? bytes + " B" : (bytes / 1024).toFixed(1) + " KiB";
  }

  function refreshFiles() {
    const status = $("files-status");
    command("files", {}, function (r) {
      const list = $("file-list");
      if (!r.ok) {
        status.textContent = r.error || "refused";
        return;
      }
      list.replaceChildren();
      const files = Array.isArray(r.files) ? r.files : [];
      for (const f of files) {
        if (!f || typeof f.name !== "string") continue;
        const item = document.createElement("li");
        const name = document.createElement("span");
        name.className = "file-name";
        name.textContent = f.name;
        const size = document.createElement("span");
        size.className = "file-size";
        size.textContent = sizeText(f.size);
        const button = document.createElement("button");
        button.type = "button";
        button.className = "watch";
        button.textContent = "Download";
        button.dataset.name = f.name;
        button.addEventListener("click", function () {
          download(f.name);
        });
        item.append(name, size, button);
        list.appendChild(item);
      }
      status.textContent = files.length ? "" : "Shared is empty";
    });
  }

  function download(name) {
    const status = $("files-status");
    status.textContent = "";
    command("fetch", { name: name }, function (r) {
      if (!r.ok) {
        status.textContent = name + ": " + (r.error || "refused");
        return;
      }
      const blob = new Blob([String(r.content)], { type: "application/octet-stream" });
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = typeof r.name === "string" ? r.name : name;
      link.hidden = true;
      document.body.appendChild(link);
      link.click();
      link.remove();
      // After the browser has taken the file.
      window.setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    });
  }

  $("files-refresh").addEventListener("click", refreshFiles);

  showLinkState(null);
  renderHeard();
  updateControls();
  if (token) {
    connect();
  } else {
    setConnection("idle", "no token");
    $("token-box").hidden = false;
  }
})();
