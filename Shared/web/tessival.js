/* Tessival: a moonlit river valley between two stone reels, drawn on a canvas from the face's
   settled live data. Shared by the faces; leaves window.Tessival, under node it exports the same. */
(function () {
  'use strict';
  var MINUS = '\u2212';

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  var HILL_SEED = 5150, HILL_POINTS = 51, HISTORY = 140, RIVER_POINTS = 121, MAX_SPRAY = 220;
  var REEL_R = 62, COIL_R = 0.62 * REEL_R;
  var FRAME_MS = 1000 / 60; // a display frame
  // The faces' drawing paces. While anything moves, every third display frame: the web view's
  // repaint of the scene is most of what an open editor costs, and 20 frames a second keep the
  // reels and the river smooth. At rest only the current's idle drift shows (the meander moves
  // less than a pixel in a frame): 0.05 of the 576-pixel river a second, a frame for each 4 pixels.
  var MOVING_FRAME_MS = 1000 / 20, SETTLED_FRAME_MS = 140;
  var READ_S = 0.2; // the readings' numbers change at most five times a second
  // The scene window's inner shade (zu-lite.css, .liteScene::after): a blurred inset shadow that
  // the web view would blur again for every frame above the canvas. The scene lays it over its
  // own pixels instead, drawn once per size, and marks its window so the style keeps only the line.
  var SHADE = { colour: 'rgba(0,0,0,.55)', dy: 10, blur: 30, radius: 12, mark: 'tessivalShade' };

  // Park-Miller minimal standard, seeded the same every time so the hills never change shape.
  function makeHills() {
    var s = HILL_SEED, layers = [];
    for (var k = 0; k < 3; k++) {
      var a = [];
      for (var i = 0; i < HILL_POINTS; i++) { s = (s * 16807) % 2147483647; a.push(s / 2147483647); }
      layers.push(a);
    }
    return layers;
  }

  function smoothstep(hiss) {
    var u = clamp((hiss + 96) / 44, 0, 1);
    return u * u * (3 - 2 * u);
  }

  // Where each smoothed scene value heads this frame, and how fast (per second).
  function sceneTargets(cur, running, on, age) {
    var vu = Math.max(cur.vuL, cur.vuR);
    return {
      level: [running ? clamp((vu + 24) / 30, 0, 1) : 0, running ? 8 : 2],
      sq: [running && on ? clamp(cur.sq / 8, 0, 1) : 0, 5],
      sp: [running ? clamp(cur.sp, 0, 1) : 0, 3],
      hiss: [running && on ? smoothstep(cur.hiss) : 0, 4],
      wf: [running ? cur.wf : 0, 12],
      age: [on ? age / 400 : 0, 4]
    };
  }

  function makeSceneState() {
    return {
      t: 0, level: 0, sq: 0, sp: 0, hiss: 0, wf: 0, age: 0.25, angL: 0, angR: 0.7, flow: 0,
      histStep: 0, budget: 0, hist: new Float32Array(HISTORY), spray: []
    };
  }

  function advance(S, cur, running, on, age, dt) {
    S.t += dt;
    var tg = sceneTargets(cur, running, on, age);
    for (var k in tg) S[k] += (tg[k][0] - S[k]) * Math.min(1, dt * tg[k][1]);
    S.histStep += dt * 60 * Math.max(0.05, S.sp);
    while (S.histStep >= 1) {
      S.histStep -= 1;
      S.hist.copyWithin(1, 0, HISTORY - 1);
      S.hist[0] = S.wf;
    }
  }

  function spaced(t) { return t.toUpperCase().split('').join('\u200a'); }
  // A text with its digits masked: equal forms differ only in their numbers.
  function form(t) { return t.replace(/[0-9]/g, '0'); }
  function rgba(r, g, b, a) {
    return 'rgba(' + Math.round(r) + ',' + Math.round(g) + ',' + Math.round(b) + ',' + a + ')';
  }
  // The reels' coils brighten with the level.
  function coilColour(L) { return rgba(170 + 70 * L, 182 + 60 * L, 192 + 50 * L, 1); }

  // The scene on a canvas inside the face root app (whose style zoom scales it); caption (cur,
  // running, on) gives the line at the bottom, which names the face's machine.
  //
  // Each frame paints only the part of the canvas that changed: the river with its spray (where
  // it is now and where it was), a reel that turned or changed colour, readings whose text
  // changed. Everything inside that part is painted again in the full order, over a copy of the
  // parts that never move (sky, moon, hills, floor, posts), which are drawn once per size; what
  // lies outside it is still what the last frame left there.
  function make(canvas, app, caption) {
    // Opaque: every pixel of the scene is, and the web view then composites it without the page behind.
    // Frames are drawn on a copy of the canvas off the page and only their changed boxes copied
    // across: the web view repaints every box a drawing call could reach, clip or none.
    var view = canvas.getContext('2d', { alpha: false }), main = null, ctx = null;
    var W = 0, H = 0, dpr = 1, hills = null, back = null, shade = null, shadeBands = [];
    var S = makeSceneState();
    var px = new Float64Array(RIVER_POINTS), py = new Float64Array(RIVER_POINTS);
    var nx = new Float64Array(RIVER_POINTS), ny = new Float64Array(RIVER_POINTS);
    var nearX = new Float64Array(RIVER_POINTS), nearY = new Float64Array(RIVER_POINTS);
    var farX = new Float64Array(RIVER_POINTS), farY = new Float64Array(RIVER_POINTS);
    // What the canvas shows outside this frame's part: the reels' angles and coil colours, the
    // readings' texts and the box the river and spray took.
    var shown = null;
    var counts = { frames: 0, painted: 0, back: 0, reels: 0, words: 0 };

    function size() {
      var w = canvas.clientWidth, h = canvas.clientHeight, z = Number(app.style.zoom) || 1;
      dpr = Math.min(2.5, (window.devicePixelRatio || 1) * z);
      if (w > 0 && h > 0) {
        W = w;
        H = h;
        canvas.width = Math.round(w * dpr);
        canvas.height = Math.round(h * dpr);
        hills = makeHills();
        var c = layer();
        main = ctx = c.getContext('2d', { alpha: false });
        back = null;
        shown = null;
        measured = { key: null, widths: null };
      }
    }

    function lin(x0, y0, x1, y1, stops) {
      var g = ctx.createLinearGradient(x0, y0, x1, y1);
      for (var i = 0; i < stops.length; i += 2) g.addColorStop(stops[i], stops[i + 1]);
      return g;
    }
    function rad(x0, y0, r0, x1, y1, r1, stops) {
      var g = ctx.createRadialGradient(x0, y0, r0, x1, y1, r1);
      for (var i = 0; i < stops.length; i += 2) g.addColorStop(stops[i], stops[i + 1]);
      return g;
    }
    function disc(x, y, r, fill) {
      ctx.beginPath();
      ctx.arc(x, y, r, 0, 6.2832);
      ctx.fillStyle = fill;
      ctx.fill();
    }
    function ring(x, y, r, colour) {
      ctx.beginPath();
      ctx.arc(x, y, r, 0, 6.2832);
      ctx.lineWidth = 1;
      ctx.strokeStyle = colour;
      ctx.stroke();
    }

    function sky(hz) {
      ctx.fillStyle = lin(0, 0, 0, H, [0, '#05080c', 0.35, '#0d1720', 0.58, '#273845', 0.72, '#111b23', 1, '#070b0f']);
      ctx.fillRect(0, 0, W, H);
      var mx = 0.5 * W, my = 0.25 * H;
      ctx.fillStyle = rad(mx, my, 6, mx, my, 120, [0, 'rgba(214,226,236,.22)', 1, 'rgba(214,226,236,0)']);
      ctx.fillRect(mx - 120, my - 120, 240, 240);
      disc(mx, my, 15, rad(mx - 4, my - 4, 2, mx, my, 15, [0, '#eef3f6', 1, '#b9c6cf']));
      var colours = ['#162330', '#111b25', '#0c141b'];
      for (var k = 0; k < 3; k++) {
        var base = hz - 34 + 16 * k, amp = 46 - 10 * k;
        ctx.beginPath();
        ctx.moveTo(0, H);
        for (var i = 0; i < HILL_POINTS; i++) {
          var u = i / 50, hump = 0.5 + 0.5 * Math.sin(Math.PI * u * (1.3 + 0.6 * k) + 1.7 * k);
          var y = base - amp * hump - 7 * hills[k][i];
          if (k === 2) y += 30 * Math.exp(-Math.pow((u - 0.5) / 0.22, 2));
          ctx.lineTo(W * u, y);
        }
        ctx.lineTo(W, H);
        ctx.closePath();
        ctx.fillStyle = colours[k];
        ctx.fill();
      }
      ctx.fillStyle = lin(0, hz, 0, H, [0, '#0c141a', 1, '#06090c']);
      ctx.fillRect(0, hz + 12, W, H - hz - 12);
    }

    function post(x, cy) {
      var top = cy + 0.55 * REEL_R, bottom = H - 30;
      ctx.beginPath();
      ctx.moveTo(x - 16, top);
      ctx.lineTo(x + 16, top);
      ctx.lineTo(x + 30, bottom);
      ctx.lineTo(x - 30, bottom);
      ctx.closePath();
      ctx.fillStyle = lin(x - 30, 0, x + 30, 0, [0, '#11181e', 0.4, '#2a343c', 1, '#0e1418']);
      ctx.fill();
      ctx.beginPath();
      if (ctx.roundRect) ctx.roundRect(x - 38, bottom - 6, 76, 10, 3);
      else ctx.rect(x - 38, bottom - 6, 76, 10); // older web views: square corners
      ctx.fillStyle = '#1c252c';
      ctx.fill();
    }

    // The parts that never move, in device pixels, drawn as the full frame would draw them.
    function layer() {
      var c = document.createElement('canvas');
      c.width = canvas.width;
      c.height = canvas.height;
      return c;
    }
    function paintBack(hz, cy, xL, xR) {
      back = layer();
      ctx = back.getContext('2d');
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      sky(hz);
      post(xL, cy);
      post(xR, cy);
      // The inner shade: the shadow that a frame around the window's rounded edge casts inwards
      // (shadows are measured in canvas pixels, not scaled with the drawing).
      shade = layer();
      var g = shade.getContext('2d');
      g.setTransform(dpr, 0, 0, dpr, 0, 0);
      g.shadowColor = SHADE.colour;
      g.shadowBlur = SHADE.blur * dpr;
      g.shadowOffsetY = SHADE.dy * dpr;
      g.beginPath();
      g.rect(-2 * SHADE.blur, -2 * SHADE.blur, W + 4 * SHADE.blur, H + 4 * SHADE.blur);
      if (g.roundRect) g.roundRect(0, 0, W, H, SHADE.radius);
      else g.rect(0, 0, W, H);
      g.fillStyle = '#000';
      g.fill('evenodd');
      if (canvas.parentElement) canvas.parentElement.classList.add(SHADE.mark);
      // Where the shade is not clear, in device pixels: bands along the four edges, as deep as
      // the blur reaches (three times its deviation, half the blur) plus the offset.
      var reach = 1.5 * SHADE.blur + 2, top = Math.ceil((reach + SHADE.dy) * dpr);
      var side = Math.ceil(reach * dpr), bottom = Math.ceil(Math.max(0, reach - SHADE.dy) * dpr);
      var cw = canvas.width, ch = canvas.height;
      shadeBands = [[0, 0, cw, top], [0, ch - bottom, cw, bottom], [0, top, side, ch - top - bottom],
        [cw - side, top, side, ch - top - bottom]];
      ctx = main;
      counts.back++;
    }

    function course(xL, xR, y0, yF) {
      for (var k = 0; k < RIVER_POINTS; k++) {
        var u = k / 120, s = Math.sin(Math.PI * u);
        var sag = Math.pow(s, 0.7), env = Math.pow(s, 1.4);
        var meander = S.age * 26 * Math.sin(2 * Math.PI * 2.2 * u - 0.5 * S.t * (0.3 + S.sp)) +
          S.age * 9 * Math.sin(2 * Math.PI * 5.3 * u + 0.9 * S.t);
        var dev = clamp(60 * S.hist[Math.min(139, Math.floor(139 * u))], -24, 24);
        px[k] = xL + (xR - xL) * u;
        py[k] = y0 + (yF - y0) * sag + env * (meander + dev);
      }
      for (k = 0; k < RIVER_POINTS; k++) {
        var a = Math.max(0, k - 1), b = Math.min(120, k + 1);
        var dx = px[b] - px[a], dy = py[b] - py[a], l = Math.hypot(dx, dy) || 1;
        nx[k] = -dy / l;
        ny[k] = dx / l;
      }
    }
    function edges(w, g) {
      for (var k = 0; k < RIVER_POINTS; k++) {
        var half = (w + g) * (0.45 + 0.55 * Math.sin(Math.PI * k / 120)) / 2;
        nearX[k] = px[k] + nx[k] * half;
        nearY[k] = py[k] + ny[k] * half;
        farX[k] = px[k] - nx[k] * half;
        farY[k] = py[k] - ny[k] * half;
      }
    }
    function shape(w, g) {
      edges(w, g);
      ctx.beginPath();
      ctx.moveTo(nearX[0], nearY[0]);
      for (var k = 1; k < RIVER_POINTS; k++) ctx.lineTo(nearX[k], nearY[k]);
      for (k = 120; k >= 0; k--) ctx.lineTo(farX[k], farY[k]);
      ctx.closePath();
    }
    function line(xs, ys) {
      ctx.beginPath();
      ctx.moveTo(xs[0], ys[0]);
      for (var k = 1; k < RIVER_POINTS; k++) ctx.lineTo(xs[k], ys[k]);
    }

    function water(w, L, y0, yF) {
      shape(w, 14);
      ctx.fillStyle = 'rgba(4,7,9,.55)';
      ctx.fill();
      shape(w, 0);
      ctx.fillStyle = lin(0, y0 - 10, 0, yF + 30, [0, rgba(120, 138, 152, 0.75 + 0.2 * L),
        0.65, rgba(110 + 80 * L, 128 + 76 * L, 142 + 70 * L, 0.95), 1, 'rgba(96,114,128,.9)']);
      ctx.shadowColor = rgba(200, 220, 235, 0.15 + 0.45 * S.sq);
      ctx.shadowBlur = 4 + 16 * S.sq;
      ctx.fill();
      ctx.shadowColor = 'rgba(0,0,0,0)';
      ctx.shadowBlur = 0;
      line(farX, farY);
      ctx.lineWidth = 1.2;
      ctx.strokeStyle = rgba(236, 244, 250, 0.45 + 0.4 * L);
      ctx.stroke();
      line(nearX, nearY);
      ctx.lineWidth = 1;
      ctx.strokeStyle = 'rgba(20,30,38,.6)';
      ctx.stroke();

      ctx.lineCap = 'round';
      ctx.beginPath();
      for (var j = 0; j < 14; j++) {
        var u0 = (j / 14 + S.flow) % 1, u1 = u0 + 0.025 + 0.02 * L;
        if (u1 > 0.98 || u0 < 0.02) continue;
        var o = ((7 * j % 5) - 2) / 2.6, k1 = Math.min(120, Math.floor(120 * u1));
        for (var k = Math.floor(120 * u0); k <= k1; k++) {
          var x = (nearX[k] + farX[k]) / 2 + 0.4 * o * (nearX[k] - farX[k]);
          var y = (nearY[k] + farY[k]) / 2 + 0.4 * o * (nearY[k] - farY[k]);
          if (k === Math.floor(120 * u0)) ctx.moveTo(x, y); else ctx.lineTo(x, y);
        }
      }
      ctx.lineWidth = 1;
      ctx.strokeStyle = 'rgba(255,255,255,' + (0.35 + 0.45 * L) + ')';
      ctx.stroke();
      ctx.lineCap = 'butt';
    }

    // Births, deaths and motion of the spray; returns the box its particles cover.
    function moveSpray(w, running, dt, box) {
      var P = S.spray;
      S.budget += dt * (70 * S.hiss + (running ? 2 : 0));
      while (S.budget >= 1 && P.length < MAX_SPRAY) {
        S.budget -= 1;
        var k = 6 + Math.floor(Math.random() * 108);
        P.push({ x: px[k] + (Math.random() - 0.5) * 6, y: py[k] - 0.4 * w, rise: 8 + 14 * Math.random(),
          drift: 4 + 10 * Math.random(), age: 0, r: 0.9 + 1.4 * Math.random() });
      }
      if (S.budget > 1) S.budget = 1;
      for (var i = P.length - 1; i >= 0; i--) if (P[i].age >= 2.2) P.splice(i, 1);
      P.forEach(function (p) {
        p.age += dt;
        p.y -= p.rise * dt;
        p.x += p.drift * dt * S.sp;
        var half = 2.5 * p.r;
        grow(box, p.x - half, p.y - half, p.x + half, p.y + half);
      });
    }
    function paintSpray() {
      S.spray.forEach(function (p) {
        var a = 0.7 * Math.sin(Math.PI * p.age / 2.2);
        if (!(a > 0)) return;
        var side = 5 * p.r;
        ctx.fillStyle = rad(p.x, p.y, 0, p.x, p.y, 2.5 * p.r,
          [0, 'rgba(226,236,244,' + a + ')', 1, 'rgba(226,236,244,0)']);
        ctx.fillRect(p.x - side / 2, p.y - side / 2, side, side);
      });
    }

    // A reel as it stands, kept as a picture of its own (in whole device pixels about its box) and
    // laid on again while it neither turns nor changes colour: the river's part meets both reels
    // in every frame, and a reel at rest is painted the same each time. Its stone is opaque, so
    // the picture lies over the river's ends as the reel itself would.
    var kept = [null, null];
    function keptReel(k, x, cy, ang, coil) {
      var r = REEL_R + 2, ox = Math.floor((x - r) * dpr), oy = Math.floor((cy - r) * dpr);
      var side = Math.ceil((x + r) * dpr) - ox, high = Math.ceil((cy + r) * dpr) - oy;
      var key = [ang, coil, dpr, ox, oy].join(' '), c = kept[k];
      if (!c || c.key !== key) {
        if (!c || c.canvas.width !== side || c.canvas.height !== high) {
          c = kept[k] = { canvas: document.createElement('canvas'), key: null };
          c.canvas.width = side;
          c.canvas.height = high;
        }
        var g = c.canvas.getContext('2d'), own = ctx;
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.clearRect(0, 0, side, high);
        g.setTransform(dpr, 0, 0, dpr, -ox, -oy);
        ctx = g;
        reel(x, cy, ang, coil);
        ctx = own;
        c.key = key;
        counts.reels++;
      }
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(c.canvas, ox, oy);
      ctx.restore();
    }
    function reel(x, cy, ang, coil) {
      var R = REEL_R, P = COIL_R;
      disc(x, cy, R, rad(x - 0.35 * R, cy - 0.4 * R, 0.1 * R, x, cy, R, [0, '#5d6870', 0.6, '#3a444b', 1, '#1d2429']));
      ring(x, cy, R - 5, 'rgba(0,0,0,.45)');
      ring(x, cy, R - 6.5, 'rgba(220,230,236,.08)');
      disc(x, cy, P, rad(x, cy, 0.24 * R, x, cy, P, [0, '#6f7c86', 0.7, coil, 1, '#8996a0']));
      for (var k = 0; k < 6; k++) {
        ring(x, cy, 0.28 * R + (P - 0.28 * R) * (k + 0.5) / 6, 'rgba(255,255,255,' + (k % 2 ? 0.08 : 0.05) + ')');
      }
      ctx.save();
      ctx.translate(x, cy);
      ctx.rotate(ang);
      ctx.fillStyle = 'rgba(8,12,15,.82)';
      for (k = 0; k < 3; k++) {
        ctx.rotate(2.0944);
        ctx.beginPath();
        ctx.arc(0, 0, 0.5 * R, -0.42, 0.42, false);
        ctx.arc(0, 0, 0.32 * R, 0.36, -0.36, true);
        ctx.closePath();
        ctx.fill();
      }
      ctx.restore();
      disc(x, cy, 0.2 * R, rad(x - 3, cy - 3, 1, x, cy, 0.2 * R, [0, '#e6edf1', 0.5, '#99a6af', 1, '#3b454c']));
      disc(x, cy, 0.06 * R, '#20282e');
    }

    // The texts shown: a number follows its value at most every READ_S of scene time (a reading
    // that changes with every frame cannot be read, and each change repaints its band), while any
    // other change of a text (a dash, a word, a number's length) shows at once.
    var read = null, readAt = -Infinity;
    function readings(cur, running, on) {
      var live = running && on;
      var text = [live ? '\u00b1' + Math.abs(S.wf).toFixed(3) + ' %' : '\u2014',
        live && cur.hiss > -119 ? MINUS + Math.round(Math.abs(cur.hiss)) + ' dB' : '\u2014',
        caption(cur, running, on)];
      if (read && S.t - readAt < READ_S && S.t >= readAt) {
        read = text.map(function (t, i) { return form(t) === form(read[i]) ? read[i] : t; });
      } else {
        read = text;
        readAt = S.t;
      }
      return read;
    }
    // Only the words in a band that meets the part (the readings' halves of the top band, the
    // caption's bottom band): the others lie outside its clip.
    function words(text, part) {
      function reading(x, align, label, value) {
        ctx.textAlign = align;
        ctx.font = '600 8px Montserrat, -apple-system, sans-serif';
        ctx.fillStyle = 'rgba(167,179,187,.75)';
        ctx.fillText(spaced(label), x, 26);
        ctx.font = '400 19px Italiana, Georgia, serif';
        ctx.fillStyle = 'rgba(220,232,240,.92)';
        ctx.fillText(value, x, 48);
      }
      if (overlaps(part, 0, 0, W / 2, 56)) reading(W / 2 - 150, 'left', 'Wow & flutter', text[0]);
      if (overlaps(part, W / 2, 0, W, 56)) reading(W / 2 + 150, 'right', 'Hiss', text[1]);
      if (!overlaps(part, 0, H - 24, W, H)) return;
      ctx.textAlign = 'center';
      ctx.font = '500 8.5px Montserrat, -apple-system, sans-serif';
      ctx.fillStyle = 'rgba(167,179,187,.6)';
      ctx.fillText(text[2], W / 2, H - 12);
    }
    // Where the two readings and the caption reach with the given texts. The widths of the texts
    // shown are kept while the fonts are settled, as measuring shapes the text again.
    var measured = { key: null, widths: null };
    function wordBoxes(text) {
      var key = text.join('\n'), settledFonts = !document.fonts || document.fonts.status === 'loaded';
      if (key !== measured.key || !settledFonts) {
        ctx.font = '400 19px Italiana, Georgia, serif';
        var l = ctx.measureText(text[0]).width, r = ctx.measureText(text[1]).width;
        ctx.font = '500 8.5px Montserrat, -apple-system, sans-serif';
        measured = { key: settledFonts ? key : null, widths: [l, r, ctx.measureText(text[2]).width / 2] };
      }
      var left = measured.widths[0], right = measured.widths[1], mid = measured.widths[2];
      return [{ x0: W / 2 - 152, y0: 12, x1: W / 2 - 148 + Math.max(left, 80), y1: 56 },
        { x0: W / 2 + 148 - Math.max(right, 40), y0: 12, x1: W / 2 + 152, y1: 56 },
        { x0: W / 2 - mid - 4, y0: H - 24, x1: W / 2 + mid + 4, y1: H - 6 }];
    }
    // What a turn or a new coil colour changes: the coil and the spokes, on the opaque stone.
    function coilBox(x, cy) {
      return { x0: x - COIL_R - 2, y0: cy - COIL_R - 2, x1: x + COIL_R + 2, y1: cy + COIL_R + 2 };
    }

    // Filled only where the gradient is not clear: the two side bands and the bottom band.
    function vignette() {
      ctx.fillStyle = lin(0, 0, W, 0,
        [0, 'rgba(3,5,7,.85)', 0.05, 'rgba(3,5,7,0)', 0.95, 'rgba(3,5,7,0)', 1, 'rgba(3,5,7,.85)']);
      ctx.fillRect(0, 0, 0.05 * W, H);
      ctx.fillRect(0.95 * W, 0, 0.05 * W, H);
      ctx.fillStyle = lin(0, H - 22, 0, H, [0, 'rgba(3,5,7,0)', 1, 'rgba(3,5,7,.7)']);
      ctx.fillRect(0, H - 22, W, 22);
    }

    // Where the scene's parts stand at this size: the horizon, the reels' centres, the river's ends.
    function layout() {
      var cy = 0.4 * H;
      return { hz: 0.6 * H, cy: cy, xL: 0.165 * W, xR: 0.835 * W, y0: cy + COIL_R, yF: H - 58 };
    }

    // Time passes: the smoothed values, the reels' turns, the current and the river's course.
    // Answers the river's width and the box its banks, glow and spray take this frame.
    function moveScene(g, dt, cur, running, on, age) {
      advance(S, cur, running, on, age, dt);
      S.angL += S.sp * dt * 1.25;
      S.angR += S.sp * dt * 1.05;
      S.flow += dt * (0.05 + 0.32 * S.sp);
      course(g.xL, g.xR, g.y0, g.yF);
      var w = on ? 11 + 13 * S.level : 11;
      var box = empty();
      edges(w, 14);
      for (var k = 0; k < RIVER_POINTS; k++) {
        grow(box, nearX[k], nearY[k], nearX[k], nearY[k]);
        grow(box, farX[k], farY[k], farX[k], farY[k]);
      }
      widen(box, 2 + 1.5 * (4 + 16 * S.sq));
      moveSpray(w, running, dt, box);
      return { w: w, box: box };
    }

    // What differs from what the canvas shows (and shows from now on): the part to paint again
    // and the boxes to put on the page, the whole canvas the first time. The river changed when
    // time passed or its width did (the power button).
    function changes(g, river, flowed, coil, text) {
      var part = empty(), changed = [];
      if (!shown) {
        shown = { box: river.box, w: river.w, angL: S.angL, angR: S.angR, coilL: coil, coilR: coil, text: text };
        grow(part, 0, 0, W, H);
        return { part: part, changed: [part], whole: true };
      }
      if (flowed) {
        var both = empty();
        grow(both, river.box.x0, river.box.y0, river.box.x1, river.box.y1);
        grow(both, shown.box.x0, shown.box.y0, shown.box.x1, shown.box.y1);
        grow(part, both.x0, both.y0, both.x1, both.y1);
        changed.push(both);
        shown.box = river.box;
        shown.w = river.w;
      }
      var turnL = S.angL !== shown.angL || coil !== shown.coilL;
      var turnR = S.angR !== shown.angR || coil !== shown.coilR;
      if (turnL) { shown.angL = S.angL; shown.coilL = coil; }
      if (turnR) { shown.angR = S.angR; shown.coilR = coil; }
      var boxes = wordBoxes(shown.text);
      if (text.join('\n') !== shown.text.join('\n')) {
        wordBoxes(text).forEach(function (b, i) { grow(boxes[i], b.x0, b.y0, b.x1, b.y1); });
        boxes.forEach(function (b, i) {
          grow(part, b.x0, b.y0, b.x1, b.y1);
          if (text[i] !== shown.text[i]) changed.push(b);
        });
        shown.text = text;
      }
      [[turnL, g.xL], [turnR, g.xR]].forEach(function (r) {
        if (!r[0]) return;
        var b = coilBox(r[1], g.cy);
        grow(part, b.x0, b.y0, b.x1, b.y1);
        changed.push(b);
      });
      // The edge of the part never cuts through a reading: text cut by a clip is smoothed a
      // little differently along its edges, which would leave seams. A reel may be cut: it is
      // laid on as its kept picture, at whole device pixels, the same pixels clip or none (at
      // rest the part is then the river's box alone, not the box from reel to reel).
      for (var grown = true; grown;) {
        grown = false;
        boxes.forEach(function (b) {
          if (overlaps(part, b.x0, b.y0, b.x1, b.y1) && !inside(part, b)) {
            grow(part, b.x0, b.y0, b.x1, b.y1);
            grown = true;
          }
        });
      }
      return { part: part, changed: changed, whole: false };
    }

    // A box in whole device pixels, clipped to the canvas; null when nothing is left of it.
    function devicePixels(b) {
      var x0 = Math.max(0, Math.floor(b.x0 * dpr)), y0 = Math.max(0, Math.floor(b.y0 * dpr));
      var x1 = Math.min(canvas.width, Math.ceil(b.x1 * dpr)), y1 = Math.min(canvas.height, Math.ceil(b.y1 * dpr));
      return x1 > x0 && y1 > y0 ? { x0: x0, y0: y0, x1: x1, y1: y1 } : null;
    }

    // Everything inside the part (d, its device pixels) painted again in the full order, over the
    // still parts. A whole frame is laid three times: where the canvas's last row is only partly
    // covered (at some zooms) it builds up to the same opaque colour that frame after frame gave it.
    function paintPart(g, w, part, d, whole) {
      var wordsToo = overlaps(part, 0, 0, W, 56) || overlaps(part, 0, H - 24, W, H);
      for (var pass = whole ? 3 : 1; pass > 0; pass--) {
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.beginPath();
        ctx.rect(d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
        ctx.clip();
        ctx.drawImage(back, 0, 0);
        ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
        water(w, S.level, g.y0, g.yF);
        paintSpray();
        keptReel(0, g.xL, g.cy, shown.angL, shown.coilL);
        keptReel(1, g.xR, g.cy, shown.angR, shown.coilR);
        vignette();
        if (wordsToo) words(shown.text, part);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        shadeBands.forEach(function (b) { ctx.drawImage(shade, b[0], b[1], b[2], b[3], b[0], b[1], b[2], b[3]); });
        ctx.restore();
      }
      if (wordsToo) counts.words++;
    }

    // Onto the page: each changed box in whole device pixels, within the part.
    function putOnPage(changed, d) {
      changed.forEach(function (b) {
        var bx0 = Math.max(d.x0, Math.floor(b.x0 * dpr)), by0 = Math.max(d.y0, Math.floor(b.y0 * dpr));
        var bx1 = Math.min(d.x1, Math.ceil(b.x1 * dpr)), by1 = Math.min(d.y1, Math.ceil(b.y1 * dpr));
        var bw = bx1 - bx0, bh = by1 - by0;
        if (bw > 0 && bh > 0) view.drawImage(main.canvas, bx0, by0, bw, bh, bx0, by0, bw, bh);
      });
    }

    function draw(dt, cur, running, on, age) {
      if (!(W > 0)) return;
      counts.frames++;
      var g = layout(), river = moveScene(g, dt, cur, running, on, age);
      var flowed = dt > 0 || !shown || river.w !== shown.w;
      var coil = coilColour(S.level), text = readings(cur, running, on);
      if (!back) paintBack(g.hz, g.cy, g.xL, g.xR);
      var c = changes(g, river, flowed, coil, text);
      if (c.part.x1 <= c.part.x0 || c.part.y1 <= c.part.y0) return;
      var d = devicePixels(c.part);
      if (!d) return;
      counts.painted++;
      paintPart(g, river.w, c.part, d, c.whole);
      putOnPage(c.changed, d);
    }

    // Settled at rest: no sound, every smoothed value at its resting place, no spray left. The
    // river still drifts, so a frame now and then is enough.
    function settled(on, age) {
      var restAge = on ? age / 400 : 0;
      return S.level < 1e-3 && S.sq < 1e-3 && S.sp < 1e-3 && S.hiss < 1e-3 && Math.abs(S.wf) < 1e-5 &&
        Math.abs(S.age - restAge) < 1e-3 && S.spray.length === 0;
    }

    return {
      size: size, draw: draw, settled: settled, state: S, counts: counts,
      metrics: function () { return { W: W, H: H, dpr: dpr }; }
    };
  }

  function empty() { return { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity }; }
  function grow(b, x0, y0, x1, y1) {
    if (x0 < b.x0) b.x0 = x0;
    if (y0 < b.y0) b.y0 = y0;
    if (x1 > b.x1) b.x1 = x1;
    if (y1 > b.y1) b.y1 = y1;
  }
  function widen(b, d) { b.x0 -= d; b.y0 -= d; b.x1 += d; b.y1 += d; }
  function overlaps(b, x0, y0, x1, y1) { return b.x0 < x1 && b.x1 > x0 && b.y0 < y1 && b.y1 > y0; }
  function inside(b, c) { return c.x0 >= b.x0 && c.y0 >= b.y0 && c.x1 <= b.x1 && c.y1 <= b.y1; }

  // The drawing loop: step (now) draws one frame and answers how many milliseconds may pass
  // before the next. Frames follow the display's, at most at that pace. The loop rests while the
  // document is hidden or the editor says its page is not showing (ZuHost.shown), and goes on at
  // once when shown again; wake() brings the next frame forward (live data after a rest).
  function loop(step) {
    var timer = 0, frame = 0, due = 0;
    var L = { ticks: 0, wait: 0, running: false, wake: wake };
    function showing() { return !document.hidden && !(window.ZuHost && window.ZuHost.shown === false); }
    function tick(now) {
      frame = 0;
      L.ticks++;
      L.wait = step(now);
      due = now + L.wait;
      plan();
    }
    function plan() {
      if (timer) clearTimeout(timer);
      if (frame) cancelAnimationFrame(frame);
      timer = frame = 0;
      L.running = showing();
      if (!L.running) return;
      // The display's next frame after the wait; a frame's own time is within one display frame.
      var wait = due - performance.now() - FRAME_MS;
      if (wait <= 0) frame = requestAnimationFrame(tick);
      else timer = setTimeout(function () { timer = 0; frame = requestAnimationFrame(tick); }, wait);
    }
    function wake(ms) {
      var soon = performance.now() + (ms || 0);
      if (soon < due) { due = soon; if (L.running) plan(); }
    }
    document.addEventListener('visibilitychange', plan);
    window.addEventListener('zuview', plan);
    plan();
    return L;
  }

  var Tessival = {
    MOVING_FRAME_MS: MOVING_FRAME_MS, SETTLED_FRAME_MS: SETTLED_FRAME_MS,
    make: make, loop: loop, makeHills: makeHills, sceneTargets: sceneTargets, makeSceneState: makeSceneState,
    advance: advance, spaced: spaced
  };
  if (typeof module === 'object' && module.exports) module.exports = Tessival;
  else window.Tessival = Tessival;
})();
