// The key's settings pane. The host calls connectElgatoStreamDeckSocket; the companion answers
// with the watchlist ("sendToPropertyInspector"). The choice is saved only when the user makes one.
(function () {
  "use strict";

  let socket = null;
  let inspectorUUID = "";
  let action = "";
  let settings = {};
  let lastCreators = null; // the last list the companion sent, redrawn when the settings change
  let lastAppAvailable = false;

  const select = document.getElementById("creator");
  const status = document.getElementById("status");

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) {
      socket.send(JSON.stringify(message));
    }
  }

  function option(value, text, disabled) {
    const item = document.createElement("option");
    item.value = value;
    item.textContent = text; // creator names are data, never markup
    item.disabled = disabled;
    return item;
  }

  function showCreators(creators, appAvailable) {
    const chosen = typeof settings.creatorID === "string" ? settings.creatorID : "";
    const list = Array.isArray(creators) ? creators.filter(
      (c) => c && typeof c.id === "string" && typeof c.name === "string") : [];
    select.replaceChildren();
    if (chosen === "") {
      select.appendChild(option("", list.length ? "Choose a creator…" : "No creators in Skyvane yet", true));
    } else if (!list.some((c) => c.id === chosen)) {
      select.appendChild(option(chosen, "Not in your watchlist", true));
    }
    for (const creator of list) {
      select.appendChild(option(creator.id, creator.name, false));
    }
    select.value = chosen;
    select.disabled = list.length === 0;
    status.textContent = appAvailable
      ? "Skyvane is running."
      : "Skyvane isn’t running. Open it to see live status.";
  }

  select.addEventListener("change", () => {
    if (select.value === "") {
      return;
    }
    settings = Object.assign({}, settings, { creatorID: select.value });
    send({ event: "setSettings", context: inspectorUUID, payload: settings });
  });

  document.getElementById("open-app").addEventListener("click", () => {
    send({ event: "sendToPlugin", action: action, context: inspectorUUID, payload: { command: "openApp" } });
  });

  function receive(event) {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!message || typeof message !== "object") {
      return;
    }
    const payload = message.payload && typeof message.payload === "object" ? message.payload : {};
    if (message.event === "sendToPropertyInspector") {
      lastCreators = payload.creators;
      lastAppAvailable = payload.appAvailable === true;
      showCreators(lastCreators, lastAppAvailable);
    } else if (message.event === "didReceiveSettings" && payload.settings && typeof payload.settings === "object") {
      settings = payload.settings;
      if (lastCreators !== null) {
        showCreators(lastCreators, lastAppAvailable);
      }
    }
  }

  window.connectElgatoStreamDeckSocket = function (port, uuid, registerEvent, info, actionInfo) {
    inspectorUUID = uuid;
    try {
      const parsed = typeof actionInfo === "string" ? JSON.parse(actionInfo) : actionInfo;
      action = parsed && typeof parsed.action === "string" ? parsed.action : "";
      const saved = parsed && parsed.payload && parsed.payload.settings;
      settings = saved && typeof saved === "object" ? saved : {};
    } catch (e) {
      settings = {};
    }
    socket = new WebSocket("ws://127.0.0.1:" + Number(port));
    socket.onopen = () => send({ event: registerEvent, uuid: uuid });
    socket.onmessage = receive;
  };
})();
