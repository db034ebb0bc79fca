/* The browser preview: built-in test sounds (or a file, or the live input) through the page's own
   copy of the processing in an audio worklet, to the speakers through a monitor level. Adds
   preview and sounds to the Verdel namespace that verdel.js leaves; nothing else goes on window. */
(function () {
  'use strict';
  var V = window.Verdel;
  var DATA_URL = 'data:application/javascript;charset=utf-8,';
  var MUTE_DB = -60;
  var MONITOR_TAU = 0.02; // seconds
  var START_AHEAD = 0.05; // seconds between asking a buffer to play and its first sample
  // How long a start waits for the context to run: Firefox with no sound server never settles
  // resume(), and a browser waiting for a click on the page holds it until one comes.
  var RESUME_MS = 3000;
  var PINK_SECONDS = 8;
  var PINK_DBFS = -18;
  var LOOP_BPM = 104;
  var LOOP_BEATS = 8;
  var LOOP_PEAK = 0.7;

  function bufferOf(ctx, chans) {
    var b = ctx.createBuffer(2, chans[0].length, ctx.sampleRate);
    b.getChannelData(0).set(chans[0]);
    b.getChannelData(1).set(chans[1]);
    return b;
  }

  /** Eight seconds of pink noise (Paul Kellet's refined filter), each channel at -18 dBFS RMS. */
  function pinkNoise(ctx) {
    var n = Math.round(PINK_SECONDS * ctx.sampleRate);
    var chans = [];
    for (var c = 0; c < 2; c++) {
      var d = new Float64Array(n);
      var b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, e = 0;
      for (var i = 0; i < n; i++) {
        var w = Math.random() * 2 - 1;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        var s = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
        b6 = 0.115926 * w;
        d[i] = s;
        e += s * s;
      }
      var k = Math.pow(10, PINK_DBFS / 20) / Math.sqrt(e / n);
      for (var j = 0; j < n; j++) d[j] *= k;
      chans.push(d);
    }
    return bufferOf(ctx, chans);
  }

  /** Two bars of 4/4 at 104 bpm, made from scratch with one seeded generator: the same every time. */
  function drumLoop(ctx) {
    var rate = ctx.sampleRate;
    var beat = 60 / LOOP_BPM;
    var n = Math.round(LOOP_BEATS * beat * rate);
    var L = new Float64Array(n), R = new Float64Array(n);
    var seed = 7;
    function rnd() {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 1073741823 - 1;
    }
    function place(start, dur, sound, pan) {
      var p = pan || 0;
      var gl = Math.min(1, 1 - p), gr = Math.min(1, 1 + p);
      var s0 = Math.round(start * rate);
      var len = Math.min(Math.round(dur * rate), n - s0);
      for (var i = 0; i < len; i++) {
        var v = sound(i / rate);
        L[s0 + i] += v * gl;
        R[s0 + i] += v * gr;
      }
    }
    var TAU = 2 * Math.PI;
    function kick(t) {
      var v = Math.sin(TAU * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
      if (t < 0.004) v += 0.3 * rnd(); // the click
      return v;
    }
    function snare(t) {
      return 0.5 * rnd() * Math.exp(-t / 0.085) + 0.4 * Math.sin(TAU * 190 * t) * Math.exp(-t / 0.05);
    }
    var lastHat = 0;
    function hat(a) {
      return function (t) {
        var x = rnd();
        var v = (x - lastHat) * a * Math.exp(-t / 0.028);
        lastHat = x;
        return v;
      };
    }
    var bassLen = 2 * beat - 0.02;
    function bass(f) {
      return function (t) {
        return (Math.sin(TAU * f * t) + 0.3 * Math.sin(2 * TAU * f * t) + 0.12 * Math.sin(3 * TAU * f * t)) * 0.3 *
          Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (bassLen - t) / 0.02);
      };
    }
    [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach(function (b) { place(b * beat, 0.6, kick, 0); });
    [1, 3, 5, 7].forEach(function (b) { place(b * beat, 0.4, snare, 0.1); });
    place(7.5 * beat, 0.3, function (t) { return snare(t) * 0.5; }, -0.1);
    for (var h = 0; h < 16; h++) {
      var on = h % 2 === 0;
      place(h * 0.5 * beat, 0.15, hat(on ? 0.11 : 0.2), on ? -0.35 : 0.35);
    }
    [55, 55, 65.41, 49].forEach(function (f, i) { place(2 * i * beat, bassLen, bass(f), 0); });
    var pk = 0;
    for (var i = 0; i < n; i++) pk = Math.max(pk, Math.abs(L[i]), Math.abs(R[i]));
    var k = LOOP_PEAK / pk;
    for (var j = 0; j < n; j++) {
      L[j] *= k;
      R[j] *= k;
    }
    return bufferOf(ctx, [L, R]);
  }

  function monitorGain(db) { return db <= MUTE_DB ? 0 : Math.pow(10, db / 20); }

  function queryRate() {
    var m = /[?&]rate=([^&#]*)/.exec(location.search);
    var r = m ? Number(decodeURIComponent(m[1])) : NaN;
    return r >= 8000 && r <= 192000 ? r : 0;
  }

  function reason(e) { return e && e.message ? e.message : String(e); }

  // The context running, or a reason within RESUME_MS.
  function resumed(ctx) {
    return new Promise(function (ok, fail) {
      var timer = setTimeout(function () {
        var waiting = navigator.userActivation && !navigator.userActivation.hasBeenActive;
        var e = new Error(waiting ? 'the browser waits for a click on the page' : 'no audio output device');
        e.name = 'NotRunning';
        fail(e);
      }, RESUME_MS);
      ctx.resume().then(function () { clearTimeout(timer); ok(); },
        function (e) { clearTimeout(timer); fail(e); });
    });
  }

  function kHz(r) { return (r / 1000).toFixed(1) + ' kHz'; }

  // The sample rate a sound file's header gives (WAV, RF64, AIFF, AIFF-C, FLAC, Ogg Vorbis or Opus,
  // MPEG audio), or 0. decodeAudioData resamples to the context's rate and keeps no trace of it.
  function fileRate(bytes) {
    var b = new Uint8Array(bytes), n = b.length;
    function tag(at) { return at + 4 <= n ? String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]) : ''; }
    function le32(at) { return at + 4 <= n ? (b[at] | b[at + 1] << 8 | b[at + 2] << 16) + b[at + 3] * 16777216 : 0; }
    function be32(at) { return at + 4 <= n ? b[at] * 16777216 + (b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]) : 0; }
    var at, size;
    if (/^(RIFF|RF64|BW64)$/.test(tag(0)) && tag(8) === 'WAVE') {
      for (at = 12; at + 8 <= n; at += 8 + size + (size & 1)) {
        size = le32(at + 4);
        if (tag(at) === 'fmt ') return le32(at + 12);
      }
      return 0;
    }
    if (tag(0) === 'FORM' && (tag(8) === 'AIFF' || tag(8) === 'AIFC')) {
      for (at = 12; at + 8 <= n; at += 8 + size + (size & 1)) {
        size = be32(at + 4);
        if (tag(at) !== 'COMM' || at + 26 > n) continue;
        // an 80-bit extended float: sign and 15 bits of exponent, then a 64-bit mantissa
        var e = ((b[at + 16] & 0x7f) << 8 | b[at + 17]) - 16383 - 31;
        return Math.round(be32(at + 18) * Math.pow(2, e) + be32(at + 22) * Math.pow(2, e - 32));
      }
      return 0;
    }
    if (tag(0) === 'fLaC') return n > 20 ? (b[18] << 12 | b[19] << 4 | b[20] >> 4) : 0;
    if (tag(0) === 'OggS' && n > 27) {
      var p = 27 + b[26];
      if (tag(p + 1) === 'vorb') return le32(p + 12);
      if (tag(p) === 'Opus') return 48000; // Opus always decodes at 48 kHz
      return 0;
    }
    at = 0;
    if (tag(0).slice(0, 3) === 'ID3' && n >= 10) at = 10 + (b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9]);
    for (var end = Math.min(n - 3, at + 4096); at < end; at++) {
      if (b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) continue;
      var version = b[at + 1] >> 3 & 3, index = b[at + 2] >> 2 & 3;
      if (version === 1 || index === 3 || (b[at + 1] & 6) === 0) continue;
      return [44100, 48000, 32000][index] / [4, 0, 2, 1][version];
    }
    return 0;
  }

  /** The preview engine for one face: its sources, the worklet node and the monitor level. */
  function preview(opts) {
    var els = opts.els;
    var P = {
      ctx: null, node: null, mon: null, src: null, stream: null, file: null, fileName: '',
      playing: false, buffers: {}
    };
    var making = null;
    var turn = 0; // counts starts and stops, so a start that waited for the microphone can tell it is stale
    // The menu's last settled choice: where it goes back to when a file chooser is cancelled or the
    // chosen file cannot be read, so that the menu names what plays.
    var chosen = els.source.value;

    // The whole text is also the tooltip, for when it is longer than its place in the bar.
    function status(t) {
      if (!els.status) return;
      els.status.textContent = t;
      els.status.title = t;
    }
    function settle() { els.source.value = chosen; }

    async function make() {
      if (!P.ctx) {
        var rate = queryRate();
        var o = { latencyHint: 'interactive' };
        if (rate) o.sampleRate = rate;
        P.ctx = new AudioContext(o);
      }
      var ctx = P.ctx;
      await ctx.audioWorklet.addModule(DATA_URL + encodeURIComponent(opts.code));
      var node = new AudioWorkletNode(ctx, opts.name, {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
        channelCount: 2, channelCountMode: 'explicit'
      });
      var mon = ctx.createGain();
      mon.gain.value = monitorGain(Number(els.monitor.value));
      node.connect(mon);
      mon.connect(ctx.destination);
      node.port.onmessage = function (e) { if (opts.onMessage) opts.onMessage(e.data); };
      P.node = node;
      P.mon = mon;
      if (opts.onReady) opts.onReady(P);
    }

    P.ensure = function () {
      if (P.node) return Promise.resolve(P);
      if (!making) {
        making = make().then(function () { return P; }, function (e) { making = null; throw e; });
      }
      return making;
    };

    P.post = function (msg, transfer) {
      if (P.node) P.node.port.postMessage(msg, transfer || []);
    };

    // Ends the sound source; the context keeps running for the next one.
    function release() {
      turn++;
      if (P.src) {
        try { P.src.disconnect(); } catch (e) { /* already disconnected */ }
        try { if (P.src.stop) P.src.stop(); } catch (e) { /* never started */ }
        P.src = null;
      }
      if (P.stream) {
        P.stream.getTracks().forEach(function (t) { t.stop(); });
        P.stream = null;
      }
      P.playing = false;
      P.post({ type: 'host', playing: false });
      els.play.textContent = 'Play';
      els.play.classList.remove('on');
    }

    // Stopped, the context is suspended: the engine's hiss on silence stays unheard and its
    // worklet rests. The next start resumes it.
    P.stop = function () {
      release();
      if (P.ctx) P.ctx.suspend().catch(function () { /* closed */ });
    };

    // A context that would not run is closed; the next start tries a new one.
    function drop() {
      var ctx = P.ctx;
      P.ctx = P.node = P.mon = null;
      making = null;
      ctx.close().catch(function () { /* never ran */ });
    }

    P.start = async function () {
      var mine = ++turn;
      try {
        await P.ensure();
        var ctx = P.ctx;
        try {
          await resumed(ctx);
        } catch (e) {
          if (e.name === 'NotRunning' && P.ctx === ctx) drop();
          throw e;
        }
        if (mine !== turn) return; // stopped or started again while the context woke
        release();
        mine = turn;
        var which = els.source.value;
        var src, label;
        if (which === 'input') {
          // mute first, so that a microphone cannot howl through the speakers
          els.monitor.value = String(MUTE_DB);
          P.mon.gain.cancelScheduledValues(0);
          P.mon.gain.setValueAtTime(0, ctx.currentTime);
          P.mon.gain.value = 0;
          var stream = await navigator.mediaDevices.getUserMedia({
            audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }
          });
          if (mine !== turn) { // stopped or restarted while the browser asked
            stream.getTracks().forEach(function (t) { t.stop(); });
            return;
          }
          P.stream = stream;
          src = ctx.createMediaStreamSource(stream);
          label = 'Live input \u00b7 monitor muted';
        } else if (which === 'file' && !P.file) {
          els.file.click();
          return;
        } else {
          src = ctx.createBufferSource();
          src.loop = true;
          if (which === 'file') {
            src.buffer = P.file;
            label = P.fileName;
          } else if (which === 'pink') {
            src.buffer = P.buffers.pink || (P.buffers.pink = pinkNoise(ctx));
            label = 'Pink noise';
          } else {
            src.buffer = P.buffers.loop || (P.buffers.loop = drumLoop(ctx));
            label = 'Drum loop';
          }
          src.start(ctx.currentTime + START_AHEAD);
        }
        P.src = src;
        src.connect(P.node);
        P.playing = true;
        chosen = which;
        P.post({ type: 'host', playing: true, ppq: 0 });
        els.play.textContent = 'Stop';
        els.play.classList.add('on');
        // A file tells its own rate (none when its header is not known), and the context's where
        // the engine runs at another one.
        var own = which === 'file' ? P.fileRate : ctx.sampleRate;
        if (own) label += ' \u00b7 ' + kHz(own);
        if (own !== ctx.sampleRate) label += (own ? ', ' : ' \u00b7 ') + 'played at ' + kHz(ctx.sampleRate);
        status(label);
      } catch (e) {
        if (mine !== turn) return; // a later start or a stop has the say
        P.stop();
        status('Audio could not start: ' + reason(e));
      }
    };

    P.loadFile = async function (file) {
      try {
        await P.ensure();
      } catch (e) {
        status('Audio could not start: ' + reason(e));
        return;
      }
      var buf, rate;
      try {
        status('Reading ' + file.name + '\u2026');
        var bytes = await file.arrayBuffer();
        rate = fileRate(bytes); // before decoding, which detaches the bytes
        buf = await P.ctx.decodeAudioData(bytes);
      } catch (e) {
        settle();
        status('That file could not be read as audio');
        return;
      }
      P.file = buf;
      P.fileName = file.name;
      P.fileRate = rate;
      els.source.value = 'file';
      await P.start();
    };

    els.play.addEventListener('click', function () {
      if (P.playing) {
        P.stop();
        status('Audio idle');
      } else P.start();
    });
    els.source.addEventListener('change', function () {
      if (els.source.value === 'file') {
        els.file.click();
        return;
      }
      chosen = els.source.value;
      if (P.playing) P.start();
    });
    els.file.addEventListener('change', function () {
      var f = els.file.files && els.file.files[0];
      if (f) P.loadFile(f);
      else settle();
      els.file.value = '';
    });
    els.file.addEventListener('cancel', settle);
    els.monitor.addEventListener('input', function () {
      if (P.mon) P.mon.gain.setTargetAtTime(monitorGain(Number(els.monitor.value)), P.ctx.currentTime, MONITOR_TAU);
    });
    return P;
  }

  V.preview = preview;
  V.fileRate = fileRate;
  V.sounds = { pinkNoise: pinkNoise, drumLoop: drumLoop };
})();
