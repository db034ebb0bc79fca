/* Tessival: a moonlit river valley between two stone reels, drawn on a canvas from the face's
   settled live data. Shared by the faces; leaves window.Tessival, under node it exports the same. */
(function () {
  'use strict';
  var MINUS = '\u2212';

  function clamp(v, a, b) { return Math.max(a, Math.min(b, v)); }

  var HILL_SEED = 5150, HILL_POINTS = 51, HISTORY = 140, RIVER_POINTS = 121, MAX_SPRAY = 220;
  var REEL_R = 62, COIL_R = 0.62 * REEL_R;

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

  // The scene on a canvas inside the face root app (whose style zoom scales it); caption (cur,
  // running, on) gives the line at the bottom, which names the face's machine.
  function make(canvas, app, caption) {
    var ctx = canvas.getContext('2d');
    var W = 0, H = 0, dpr = 1, hills = null;
    var S = makeSceneState();
    var px = new Float64Array(RIVER_POINTS), py = new Float64Array(RIVER_POINTS);
    var nx = new Float64Array(RIVER_POINTS), ny = new Float64Array(RIVER_POINTS);
    var nearX = new Float64Array(RIVER_POINTS), nearY = new Float64Array(RIVER_POINTS);
    var farX = new Float64Array(RIVER_POINTS), farY = new Float64Array(RIVER_POINTS);

    function size() {
      var w = canvas.clientWidth, h = canvas.clientHeight, z = Number(app.style.zoom) || 1;
      dpr = Math.min(2.5, (window.devicePixelRatio || 1) * z);
      if (w > 0 && h > 0) {
        W = w;
        H = h;
        canvas.width = Math.round(w * dpr);
        canvas.height = Math.round(h * dpr);
        hills = makeHills();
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
    function rgba(r, g, b, a) {
      return 'rgba(' + Math.round(r) + ',' + Math.round(g) + ',' + Math.round(b) + ',' + a + ')';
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

    function river(xL, xR, cy, on, running, dt) {
      var L = S.level, y0 = cy + COIL_R, yF = H - 58;
      S.flow += dt * (0.05 + 0.32 * S.sp);
      course(xL, xR, y0, yF);
      var w = on ? 11 + 13 * L : 11;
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

      spray(w, running, dt);
    }

    function spray(w, running, dt) {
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
        var a = 0.7 * Math.sin(Math.PI * p.age / 2.2);
        if (!(a > 0)) return;
        var side = 5 * p.r;
        ctx.fillStyle = rad(p.x, p.y, 0, p.x, p.y, 2.5 * p.r, [0, 'rgba(226,236,244,' + a + ')', 1, 'rgba(226,236,244,0)']);
        ctx.fillRect(p.x - side / 2, p.y - side / 2, side, side);
      });
    }

    function reel(x, cy, ang) {
      var R = REEL_R, P = COIL_R, L = S.level;
      disc(x, cy, R, rad(x - 0.35 * R, cy - 0.4 * R, 0.1 * R, x, cy, R, [0, '#5d6870', 0.6, '#3a444b', 1, '#1d2429']));
      ring(x, cy, R - 5, 'rgba(0,0,0,.45)');
      ring(x, cy, R - 6.5, 'rgba(220,230,236,.08)');
      disc(x, cy, P, rad(x, cy, 0.24 * R, x, cy, P, [0, '#6f7c86', 0.7, rgba(170 + 70 * L, 182 + 60 * L, 192 + 50 * L, 1), 1, '#8996a0']));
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

    function words(cur, running, on) {
      var live = running && on;
      function reading(x, align, caption, value) {
        ctx.textAlign = align;
        ctx.font = '600 8px Montserrat, -apple-system, sans-serif';
        ctx.fillStyle = 'rgba(167,179,187,.75)';
        ctx.fillText(spaced(caption), x, 26);
        ctx.font = '400 19px Italiana, Georgia, serif';
        ctx.fillStyle = 'rgba(220,232,240,.92)';
        ctx.fillText(value, x, 48);
      }
      reading(W / 2 - 150, 'left', 'Wow & flutter', live ? '\u00b1' + Math.abs(S.wf).toFixed(3) + ' %' : '\u2014');
      reading(W / 2 + 150, 'right', 'Hiss',
        live && cur.hiss > -119 ? MINUS + Math.round(Math.abs(cur.hiss)) + ' dB' : '\u2014');
      ctx.textAlign = 'center';
      ctx.font = '500 8.5px Montserrat, -apple-system, sans-serif';
      ctx.fillStyle = 'rgba(167,179,187,.6)';
      ctx.fillText(caption(cur, running, on), W / 2, H - 12);
    }

    function draw(dt, cur, running, on, age) {
      if (!(W > 0)) return;
      advance(S, cur, running, on, age, dt);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      var hz = 0.6 * H, cy = 0.4 * H, xL = 0.165 * W, xR = 0.835 * W;
      sky(hz);
      S.angL += S.sp * dt * 1.25;
      S.angR += S.sp * dt * 1.05;
      post(xL, cy);
      post(xR, cy);
      river(xL, xR, cy, on, running, dt);
      reel(xL, cy, S.angL);
      reel(xR, cy, S.angR);
      ctx.fillStyle = lin(0, 0, W, 0, [0, 'rgba(3,5,7,.85)', 0.05, 'rgba(3,5,7,0)', 0.95, 'rgba(3,5,7,0)', 1, 'rgba(3,5,7,.85)']);
      ctx.fillRect(0, 0, W, H);
      ctx.fillStyle = lin(0, H - 22, 0, H, [0, 'rgba(3,5,7,0)', 1, 'rgba(3,5,7,.7)']);
      ctx.fillRect(0, H - 22, W, 22);
      words(cur, running, on);
    }

    return { size: size, draw: draw, state: S, metrics: function () { return { W: W, H: H, dpr: dpr }; } };
  }

  var Tessival = {
    make: make, makeHills: makeHills, sceneTargets: sceneTargets, makeSceneState: makeSceneState,
    advance: advance, spaced: spaced
  };
  if (typeof module === 'object' && module.exports) module.exports = Tessival;
  else window.Tessival = Tessival;
})();
