"use strict";
// The phone remote: pairs once with the code shown on the computer, keeps the token it gets,
// then sends the buttons' commands and shows the state the program sends back.
(function () {
  const texts = JSON.parse(document.getElementById("texts").textContent);
  const tokenKey = "vellumora-remote-token";
  const $ = (id) => document.getElementById(id);
  let socket = null;
  let retryDelay = 1000;

  for (const id of ["pairPrompt", "pairButton", "timeLeftLabel", "slower", "faster", "stepBack",
                    "stepForward", "previousSection", "nextSection"]) {
    $(id).textContent = texts[id];
  }
  $("playPause").textContent = texts.play;

  function status(text, isError) {
    $("status").textContent = text || "";
    $("status").classList.toggle("error", !!isError);
  }

  function showPairing(message, isError) {
    $("controls").hidden = true;
    $("pairing").hidden = false;
    status(message, isError);
  }

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
  }

  function formatSeconds(seconds) {
    if (seconds < 0) return "–";
    const minutes = Math.floor(seconds / 60);
    return minutes + ":" + String(seconds % 60).padStart(2, "0");
  }

  function showState(message) {
    const state = message.state;
    $("pairing").hidden = true;
    $("controls").hidden = false;
    status(state.title || "");
    $("playPause").textContent = state.playing ? texts.pause : texts.play;
    $("timeLeft").textContent = formatSeconds(state.secondsLeft);
    $("speed").textContent = Math.round(state.speed) + " px/s";
    $("progress").style.width = state.position + "%";
    const script = $("script");
    if (!script.hidden) script.scrollTop = (script.scrollHeight - script.clientHeight) * state.position / 100;
  }

  // The script arrives as blocks of styled text; only these elements are ever made, and all
  // text goes in as text, so nothing in a script can run or load here.
  const blockElements = { h1: "h2", h2: "h3", h3: "h4", h4: "h5", h5: "h6", h6: "h6", p: "p", pre: "pre", hr: "hr" };
  const styleElements = { strong: "strong", em: "em", code: "code", del: "del", mark: "mark", sup: "sup", sub: "sub" };

  function scriptBlock(block) {
    const element = document.createElement(blockElements[block.kind] || "p");
    if (block.quote) element.classList.add("quote");
    if (block.depth) element.style.marginInlineStart = Math.min(block.depth, 8) + "em";
    if (typeof block.marker === "string") {
      const marker = document.createElement("span");
      marker.className = "marker";
      marker.textContent = block.marker;
      element.appendChild(marker);
    }
    for (const run of Array.isArray(block.runs) ? block.runs : []) {
      let node = document.createTextNode(String(run.text));
      for (const style of Array.isArray(run.styles) ? run.styles : []) {
        if (!styleElements[style]) continue;
        const wrapper = document.createElement(styleElements[style]);
        wrapper.appendChild(node);
        node = wrapper;
      }
      element.appendChild(node);
    }
    return element;
  }

  function showScript(blocks) {
    const script = $("script");
    script.hidden = !Array.isArray(blocks);
    script.replaceChildren(...(script.hidden ? [] : blocks.map(scriptBlock)));
  }

  function connect() {
    status(texts.connecting);
    socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/socket");
    socket.onopen = () => {
      retryDelay = 1000;
      const token = localStorage.getItem(tokenKey);
      if (token) send({ hello: token });
      else showPairing("");
    };
    socket.onmessage = (event) => {
      let message;
      try { message = JSON.parse(event.data); } catch (e) { return; }
      if (message.type === "paired") {
        localStorage.setItem(tokenKey, message.token);
        $("code").value = "";
      } else if (message.type === "state") {
        showState(message);
      } else if (message.type === "script") {
        showScript(message.blocks);
      } else if (message.type === "refused") {
        if (message.reason === "unpaired") {
          localStorage.removeItem(tokenKey);
          showPairing(texts.forgotten, true);
        } else if (message.reason === "locked") {
          showPairing(texts.locked.replace("{seconds}", message.retryAfter), true);
        } else {
          showPairing(texts.wrongCode, true);
        }
      } else if (message.type === "result" && !message.ok) {
        status(texts.notShowing, true);
      }
    };
    socket.onclose = () => {
      status(texts.disconnected, true);
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 15000);
    };
  }

  $("pairing").addEventListener("submit", (event) => {
    event.preventDefault();
    send({ pair: $("code").value.trim(), name: navigator.userAgent });
  });
  for (const button of document.querySelectorAll("button[data-command]")) {
    button.addEventListener("click", () => send({ command: button.dataset.command }));
  }
  connect();
})();
