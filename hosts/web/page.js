// The page around the game: the canvas at 4:3 as large as the window allows, the keyboard's
// focus, the game's sleeps and their wake-ups, and what the page says when the game ends.
"use strict";

(function () {
  // The game draws its screen, 320 x 200 or 720 x 400, on `source`; the page shows it on
  // `canvas` as the window does: enlarged by whole numbers with square blocks first, to at
  // least the size it shows at, then smoothly to the largest 4:3 box the window has room for.
  // Every row and column of the game's screen is then equally tall and wide, as large as the
  // page allows.
  const canvas = document.getElementById("screen");
  const source = document.createElement("canvas");
  const sourceContext = source.getContext("2d", { alpha: false });
  // Desynchronized: the canvas's changes go to the screen without a pass through the page's
  // compositor, which in a round (a frame a tick) costs the browser about a third less.
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const status = document.getElementById("status");
  const query = new URLSearchParams(location.search);
  let image = null;
  let keyHeard = false;
  let running = true;
  let wakeUp = null;  // ends the sleep that waits for input
  let audio = null;
  let shownWidth = 1, shownHeight = 1;  // device pixels

  // Copies a rectangle of the source onto the canvas at the canvas's whole-number scale.
  function enlarge(x, y, w, h) {
    const kx = canvas.width / source.width, ky = canvas.height / source.height;
    context.imageSmoothingEnabled = false;
    context.drawImage(source, x, y, w, h, x * kx, y * ky, w * kx, h * ky);
  }

  // The canvas's own size: the first whole multiples of the source reaching the shown size.
  function sizeCanvas() {
    const width = source.width * Math.max(1, Math.ceil(shownWidth / source.width));
    const height = source.height * Math.max(1, Math.ceil(shownHeight / source.height));
    if (canvas.width === width && canvas.height === height) return false;
    canvas.width = width;
    canvas.height = height;
    return true;
  }

  function fit() {
    const stage = document.getElementById("stage");
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth * ratio, height = stage.clientHeight * ratio;
    shownWidth = Math.max(4, Math.floor(Math.min(width, height * 4 / 3) / 4) * 4);
    shownHeight = shownWidth * 3 / 4;
    canvas.style.width = (shownWidth / ratio) + "px";
    canvas.style.height = (shownHeight / ratio) + "px";
    if (sizeCanvas()) enlarge(0, 0, source.width, source.height);
  }
  window.addEventListener("resize", fit);

  // The keyboard goes to the game on load and on a click, inside a frame too.
  function focusGame() { window.focus(); canvas.focus({ preventScroll: true }); }
  window.addEventListener("load", () => { fit(); focusGame(); });
  canvas.addEventListener("mousedown", (e) => { e.preventDefault(); focusGame(); });

  window.addEventListener("beforeunload", (e) => {
    // A game in progress is not left by accident.
    if (running && (keyHeard || onlineGame.mode === 1 || onlineGame.mode === 2)) { e.preventDefault(); e.returnValue = ""; }
  });

  // The start time: the page address's time=HH:MM:SS.CC, else the local time of day.
  function startHundredths() {
    const given = query.get("time");
    const m = given && /^(\d\d):(\d\d):(\d\d)\.(\d\d)$/.exec(given);
    if (m && +m[1] < 24 && +m[2] < 60 && +m[3] < 60) {
      return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 100 + +m[4];
    }
    if (given) console.warn("quorvex: time= takes HH:MM:SS.CC, not " + given);
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 +
        Math.floor(d.getMilliseconds() / 10);
  }

  function sleep(ms, untilInput) {
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        wakeUp = null;
        // A hidden page holds the game where it is until it shows again.
        if (document.hidden) {
          document.addEventListener("visibilitychange", function shown() {
            if (document.hidden) return;
            document.removeEventListener("visibilitychange", shown);
            resolve();
          });
        } else {
          resolve();
        }
      };
      if (untilInput) wakeUp = done;
      if (ms >= 0) timer = setTimeout(done, ms);
    });
  }

  function bell() {
    // Sound only once a key has unlocked audio; never an error.
    try {
      if (!audio || audio.state !== "running") return;
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.type = "square";
      tone.frequency.value = 800;
      gain.gain.value = 0.05;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.2);
    } catch (e) { /* no sound is the bell's only failure */ }
  }

  function keyHeardNow() {
    if (keyHeard) return;
    keyHeard = true;
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (Context) { audio = new Context(); audio.resume().catch(() => {}); }
    } catch (e) { audio = null; }
  }

  // A game log to play instead of the game: one dropped on the page (kept across the reload
  // that starts it afresh), else the address's replay=FILE, a file beside the page. Only a
  // plain file name is taken, so the address cannot send the page elsewhere.
  const kept = sessionStorage.getItem("quorvexReplay");
  const keptName = sessionStorage.getItem("quorvexReplayName");
  sessionStorage.removeItem("quorvexReplay");
  sessionStorage.removeItem("quorvexReplayName");
  const replayName = kept === null ? query.get("replay") : null;

  function replaySize() {
    const size = (text) => { Module.quorvexReplayText = text; return new TextEncoder().encode(text).length; };
    if (kept !== null) return Promise.resolve(size(kept));
    if (replayName === null) return Promise.resolve(-1);
    const refuse = (why) => {
      Module.quorvexReport("cannot play the log " + replayName + ": " + why);
      return -2;
    };
    if (!/^[\w][\w.-]*$/.test(replayName)) return Promise.resolve(refuse("not a file beside the page"));
    return fetch(encodeURIComponent(replayName)).then(
        (r) => r.ok ? r.text().then(size) : refuse("HTTP " + r.status + " " + r.statusText),
        (e) => refuse(String(e)));
  }

  if (kept !== null || replayName !== null) {
    document.getElementById("help").innerHTML = "Replay: <kbd>Space</kbd> pause &nbsp; " +
        "<kbd>+</kbd> <kbd>-</kbd> speed &nbsp; <kbd>&rarr;</kbd> 10 s on &nbsp; <kbd>Esc</kbd> end";
  }

  // A game through the meeting server, as the address asks: host, join=CODE or watch=CODE,
  // with meet=SERVER[:PORT]. A page that came over http speaks ws:// to the server itself, by
  // default on the host that served the page at the server's port; one that came over https
  // speaks wss://, by default to the very host and port that served it, whose web server
  // passes the path /meet on to the meeting server (docs/meet-server.md). computer=SKILL
  // lets the computer play this page's player, ticks=N stops the game at the start of tick N
  // (for tests and demonstrations). Only a host name or a numeric address is taken for the
  // server, so that the address cannot make the page connect to a path of someone else's
  // choosing.
  const kMeetPort = 24602;
  const kMeetPath = "/meet";
  function online() {
    const modes = [["host", 1], ["join", 2], ["watch", 3]].filter(([m]) => query.has(m));
    if (modes.length === 0) return { mode: 0 };
    if (modes.length > 1) {
      return { mode: 4, error: "the page's address asks for more than one of host, join and watch" };
    }
    const [name, mode] = modes[0];
    const secure = location.protocol === "https:";
    const server = query.get("meet") || (secure ? location.host : location.hostname) || "127.0.0.1";
    const m = /^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:(\d{1,5}))?$/.exec(server);
    if (!m || (m[3] && (+m[3] < 1 || +m[3] > 65535))) {
      return { mode: 4, error: "meet= takes SERVER[:PORT], not " + server };
    }
    const port = m[3] ? ":" + m[3] : secure ? "" : ":" + kMeetPort;
    return {
      mode: mode,
      url: (secure ? "wss://" : "ws://") + m[1] + port + kMeetPath,
      code: name === "host" ? "" : query.get(name),
      computer: query.get("computer") || "",
      ticks: query.get("ticks") || "",
    };
  }
  const onlineGame = online();
  const form = document.getElementById("online");
  const onlineState = document.getElementById("online-state");
  // The form's keys are the form's: the game, listening on the whole window, does not see them.
  window.addEventListener("keydown", (e) => {
    if (form.contains(e.target)) e.stopImmediatePropagation();
  }, true);
  // The address of this page for the same server with `what` (host, join=CODE, watch=CODE).
  function pageFor(what) {
    const address = new URL(location.pathname, location.href);
    if (query.get("meet")) address.searchParams.set("meet", query.get("meet"));
    for (const [k, v] of what) address.searchParams.set(k, v);
    // "host" rather than "host=", and the server's colon as typed: ':' is at home in a query.
    return address.href.replace(/=(&|$)/g, "$1").replace(/%3A/gi, ":");
  }
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const which = e.submitter ? e.submitter.value : "host";
    const code = document.getElementById("code").value.trim();
    if (which !== "host" && !code) {
      onlineState.textContent = "type the game's code first";
      return;
    }
    location.assign(pageFor(which === "host" ? [["host", ""]] : [[which, code]]));
  });
  if (onlineGame.mode !== 0) form.hidden = true;

  window.addEventListener("dragover", (e) => { e.preventDefault(); });
  window.addEventListener("drop", (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    file.text().then((text) => {
      try {
        sessionStorage.setItem("quorvexReplay", text);
        sessionStorage.setItem("quorvexReplayName", file.name);
      } catch (err) {
        status.textContent = "cannot play " + file.name + ": " + err.message;
        return;
      }
      // Afresh, without the address's own replay.
      const address = new URL(location.href);
      address.searchParams.delete("replay");
      location.replace(address.href);
    }, (err) => { status.textContent = "cannot read " + file.name + ": " + err.message; });
  });

  window.Module = {
    canvas: canvas,
    quorvexSource: source,
    quorvexStartHundredths: startHundredths,
    quorvexSleep: sleep,
    quorvexWake: () => { if (wakeUp) wakeUp(); },
    quorvexKeyHeard: keyHeardNow,
    quorvexBell: bell,
    quorvexReplaySize: replaySize,
    quorvexOnline: onlineGame,
    quorvexOnlineState: (text) => {
      onlineState.textContent = text;
      window.quorvexOnlineState = text;
    },
    // The host's code, and the page's address that joins it, to give the other player.
    quorvexOnlineCode: (code) => {
      window.quorvexOnlineCode = code;
      const share = document.getElementById("share");
      const link = pageFor([["join", code]]);
      share.hidden = false;
      document.getElementById("share-code").textContent = code;
      const field = document.getElementById("share-link");
      field.value = link;
      document.getElementById("share-copy").onclick = () => {
        field.select();
        const done = () => { document.getElementById("share-copy").textContent = "Copied"; };
        if (navigator.clipboard) {
          navigator.clipboard.writeText(link).then(done, () => document.execCommand("copy") && done());
        } else if (document.execCommand("copy")) {
          done();
        }
      };
    },
    // What the page's messages call the log: the dropped file's name or the address's.
    quorvexReplayName: kept !== null ? (keptName || "dropped on the page") : (replayName || ""),
    quorvexReplayState: (text) => {
      document.getElementById("replay").textContent = text;
      window.quorvexReplayState = text;
    },
    quorvexDraw: (rgba, width, height, x, y, w, h) => {
      if (source.width !== width || source.height !== height || !image) {
        source.width = width;
        source.height = height;
        image = sourceContext.createImageData(width, height);
        x = y = 0;
        w = width;
        h = height;
        sizeCanvas();
      }
      image.data.set(rgba);
      sourceContext.putImageData(image, 0, 0, x, y, w, h);
      enlarge(x, y, w, h);
      if (!window.quorvexFirstPicture) window.quorvexFirstPicture = performance.now();
    },
    quorvexReport: (text) => { console.error("quorvex: " + text); status.textContent = text; },
    quorvexEnded: (code, log) => {
      running = false;
      window.quorvexGameLog = log;
      if (log) {
        // The log of the game just played, to keep: `quorvex --replay` and `quorvex-tool run
        // --script` play it again.
        const link = document.createElement("a");
        link.href = URL.createObjectURL(new Blob([log], { type: "text/plain" }));
        link.download = "quorvex.qlog";
        link.textContent = "Save the game's log";
        document.getElementById("keys").append(" ", link);
      }
      window.quorvexExitStatus = code;
      document.getElementById("share").hidden = true;
      form.hidden = false;
      if (code !== 0 && !status.textContent) status.textContent = "The game ended with status " + code;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
