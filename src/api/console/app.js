// Opens the station's WebSocket with the token from this page's address and lists what
// arrives. The token is taken out of the address bar so that it is not kept in the history.
"use strict";
(function () {
  const token = new URLSearchParams(window.location.search).get("token") || "";
  window.history.replaceState(null, "", window.location.pathname);
  const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
  const url = scheme + "//" + window.location.host + "/api?token=" + encodeURIComponent(token);
  const state = document.getElementById("state");
  const events = document.getElementById("events");
  const socket = new WebSocket(url);
  socket.addEventListener("open", function () { state.textContent = "connected"; });
  socket.addEventListener("close", function (e) {
    state.textContent = "closed (" + e.code + ")";
  });
  socket.addEventListener("message", function (e) {
    const item = document.createElement("li");
    item.textContent = e.data;  // text, never markup
    events.appendChild(item);
    while (events.children.length > 500) events.removeChild(events.firstChild);
  });
})();
