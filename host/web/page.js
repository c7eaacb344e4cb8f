// The page around the game: the canvas at 4:3 as large as the window allows, the keyboard's
// focus, the game's sleeps and their wake-ups, and what the page says when the game ends.
"use strict";

(function () {
  const canvas = document.getElementById("screen");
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

  // The largest 4:3 box that fits, its width a whole multiple of 320 device pixels where the
  // window has room, so that the 320 columns are all equally wide.
  function fit() {
    const stage = document.getElementById("stage");
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth * ratio, height = stage.clientHeight * ratio;
    let w = Math.min(width, height * 4 / 3);
    if (w >= 320) w = Math.floor(w / 320) * 320;
    w = Math.max(1, Math.floor(w));
    canvas.style.width = (w / ratio) + "px";
    canvas.style.height = (w * 3 / 4 / ratio) + "px";
  }
  window.addEventListener("resize", fit);

  // The keyboard goes to the game on load and on a click, inside a frame too.
  function focusGame() { window.focus(); canvas.focus({ preventScroll: true }); }
  window.addEventListener("load", () => { fit(); focusGame(); });
  canvas.addEventListener("mousedown", (e) => { e.preventDefault(); focusGame(); });

  window.addEventListener("beforeunload", (e) => {
    // A game in progress is not left by accident.
    if (running && keyHeard) { e.preventDefault(); e.returnValue = ""; }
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

  window.Module = {
    canvas: canvas,
    quorvexStartHundredths: startHundredths,
    quorvexSleep: sleep,
    quorvexWake: () => { if (wakeUp) wakeUp(); },
    quorvexKeyHeard: keyHeardNow,
    quorvexBell: bell,
    quorvexDraw: (rgba, width, height, x, y, w, h) => {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = null;
      }
      if (!image) {
        image = context.createImageData(width, height);
        x = y = 0;
        w = width;
        h = height;
      }
      image.data.set(rgba);
      context.putImageData(image, 0, 0, x, y, w, h);
      if (!window.quorvexFirstPicture) window.quorvexFirstPicture = performance.now();
    },
    quorvexReport: (text) => { console.error("quorvex: " + text); status.textContent = text; },
    quorvexEnded: (code, inputs) => {
      running = false;
      window.quorvexInputScript = inputs;
      window.quorvexExitStatus = code;
      if (code !== 0 && !status.textContent) status.textContent = "The game ended with status " + code;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
