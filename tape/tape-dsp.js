/* The tape engine for the page's audio worklet: the same machine as the plug-in's, in JavaScript.
 *
 * Two global functions, never called in the page: the face joins their text with the frame kit's
 * into one worklet module (B = the frame kit, M = the maths below), so each uses only its own body
 * and the worklet globals. verdelTapeMath returns the tables and pure pieces; verdelTapeWorklet(B, M)
 * defines the processor and registers it as "verdel-tape".
 *
 * Where the page's engine differs from the plug-in's: there is no quiet gate for hiss and hum, the
 * machine is primed only once the page's settings have arrived, the live data is built when the
 * frame asks for its report, and INPUT starts at 0 (the face always sends its own value). It plays
 * Live quality only (the plug-in's High is not here): a face with a quality control says that the
 * preview plays Live.
 *
 * Sources of the formulas: the "Sources:" lines of the plug-in engine's headers in tape/dsp
 * (TapeModel.h, Halfband.h, Transport.h, HeadDesign.h, Filters.h, Noise.h, Emphasis.h, TapeExp.h).
 * The tape step's mathematics and the names its code uses: docs/tape-model.md.
 */
function verdelTapeMath() {
  'use strict';
  const TWO_PI = 2 * Math.PI;
  const REF = Math.pow(10, -18 / 20); // a sine at 0 VU, re full scale
  const TN = 4096; // curve intervals
  const TSC = 256; // curve entries per field unit
  const TAIL_FROM = 15.99; // beyond this field the curve's closed-form tail is used
  const NS = 40; // numbers per channel
  // A channel's numbers, slot by slot with the plug-in engine's names (TapeState, then Num): the
  // tape's own state first, then the path's filter memories and meters.
  const TapeState = Object.freeze({
    mirr: 0, // irreversible magnetisation
    m: 1, // magnetisation
    h: 2, // field where the last move ended
    invK: 3, // 1 / k
    last: 4, // the last input sample
    mUp: 5, // M at the end of the last sample's up-swing
    mDown: 6, // M at the end of the last sample's down-swing
    bias: 7, // bias amplitude A
    k: 8,
    c: 9,
    alpha: 10,
    tail: 11, // (1 - q) / 3, the curve's tail beyond the table
    in: 12, // the sample going in
    out: 13, // the sample coming out
    size: 14,
  });
  const Num = Object.freeze({
    preEmphasis: 14, deEmphasis: 15, print1: 16, print2: 17, lowLift: 18, lowCut: 19, hissShelf: 20,
    crosstalk: 21, tilt: 22,
    head: 23, // 23..28: bump, dip and low-cut biquads, two memories each
    vu: 29, peak: 30,
  });
  // The tape step's slots as plain constants, for the hot loops
  const MIRR = TapeState.mirr, MAG = TapeState.m, HEND = TapeState.h, INV_K = TapeState.invK;
  const LAST = TapeState.last, M_UP = TapeState.mUp, M_DOWN = TapeState.mDown, BIAS = TapeState.bias;
  const KK = TapeState.k, CC = TapeState.c, ALPHA = TapeState.alpha, TAIL = TapeState.tail;
  const IN = TapeState.in, OUT = TapeState.out;
  const TAPS = 63;
  const HC = 31;
  const CLICK = 12;

  const MACHINES = [
    { key: 'studio', div: 1, q: 0.5, k: 0.6, c: 0.15, al: 0.03, acal: 0.45, href: 0.3, ev: 0, fb15: 55, bump: 1.5,
      hp: 0.26, hpMax: 40, gap: 3.0, space: 0.35, thick: 1.2, hiss: -83, wow: 0.03, flut: 0.02 },
    { key: 'master', div: 1, q: 0.4, k: 0.5, c: 0.2, al: 0.03, acal: 0.45, href: 0.24, ev: 0, fb15: 45, bump: 1.0,
      hp: 0.26, hpMax: 40, gap: 2.0, space: 0.2, thick: 0.7, hiss: -88, wow: 0.02, flut: 0.015 },
    { key: 'tube', div: 1, q: 0.25, k: 0.7, c: 0.12, al: 0.03, acal: 0.45, href: 0.36, ev: 0.085, fb15: 65, bump: 2.6,
      hp: 0.3, hpMax: 35, gap: 5.0, space: 0.5, thick: 1.8, hiss: -76, wow: 0.06, flut: 0.04 },
    { key: 'cassette', div: 4, q: 0.8, k: 0.8, c: 0.1, al: 0.03, acal: 0.5, href: 0.42, ev: 0.03, fb15: 360,
      bump: 2.0, hp: 0.7, hpMax: 34, gap: 1.2, space: 0.08, thick: 0.25, hiss: -66, wow: 0.25, flut: 0.15 },
  ];
  const SPEEDS = ['ips7.5', 'ips15', 'ips30'];
  const STANDARDS = ['nab', 'iec'];
  const SPEED_IPS = [7.5, 15, 30];
  const WOW_HZ = [0.55, 1.1, 2.0];
  const FLUT_HZ = [6, 8.5, 12];
  const SCRAPE_HZ = [2400, 3400, 4800];
  const DEPTH_MUL = [1.4, 1, 0.75];
  const HISS_BY_SPEED = [3, 0, -2];
  const PRINT_S = [1.1, 0.55, 0.275];

  /** TapeConfig for speed, machine and standard indices. */
  function fill(si, mi, eqi) {
    const m = MACHINES[mi];
    const v = SPEED_IPS[si] / m.div;
    let tau;
    let lf;
    if (m.div > 1) {
      tau = eqi === 1 ? 70 : 120;
      lf = 1;
    } else if (v > 20) {
      tau = 17.5;
      lf = 0;
    } else if (eqi === 1) {
      tau = v > 10 ? 35 : 70;
      lf = 0;
    } else {
      tau = 50;
      lf = 1;
    }
    const fz = 1e6 / (TWO_PI * tau);
    const lift = Math.min(Math.max(3 + 2.7 * Math.log2(30 / v), 3), 14);
    const fb = (m.fb15 * v) / 15;
    return {
      si, mi, eqi, ips: v, um: v * 25400, tau, lf, fz, lift, fp: fz * Math.pow(10, lift / 20), fb, bump: m.bump,
      fhp: m.hp * fb < 5 ? 5 : Math.min(m.hpMax, m.hp * fb), gap: m.gap, space: m.space, thick: m.thick,
      hiss: m.hiss + HISS_BY_SPEED[si], wow: (m.wow * DEPTH_MUL[si]) / 100, flut: (m.flut * DEPTH_MUL[si]) / 100,
      fw: WOW_HZ[si], ff: FLUT_HZ[si], fsc: SCRAPE_HZ[si], mains: eqi === 1 ? 50 : 60, print: PRINT_S[si],
      k: m.k, c: m.c, al: m.al, acal: m.acal, href: m.href, ev: m.ev, g0: G0[mi],
    };
  }

  const code = (si, mi, eqi) => si + 3 * mi + 12 * eqi;
  const satShift = (sat) => (sat - 50) * 0.16;
  function biasAmp(acal, pct) {
    const u = pct / 100;
    return u <= 1 ? acal * u * u : acal * (1 + 0.4 * (u - 1));
  }
  function biasTilt(pct) {
    const u = pct / 100;
    return u <= 1 ? 2.5 * (1 - u) * Math.sqrt(1 - u) : -6 * (u - 1);
  }
  const wowPk = (cf, pct) => (cf.wow * pct) / 100;
  const flutPk = (cf, pct) => (cf.flut * pct) / 100;
  const hissDb = (cf, hiss, sat) => cf.hiss + hiss - satShift(sat);
  const dropRate = (k) => (k <= 0 ? 0 : 0.15 + 3.85 * (k / 100) * (k / 100));
  const dropDepth = (k) => 2 + (14 * k) / 100;
  const tapeOver = (fs) => (fs < 70000 ? 8 : 4);

  // ---- the tape (magnetisation) ----

  // e^-u for the tape's moves, the plug-in's own algorithm (TapeExp.h) in plain doubles, so that
  // both engines get the same bits: k = round(-u 128 / ln 2) = 128 n + j, e^-u = 2^n 2^(j/128) e^r with
  // r = -u - k ln2/128 in two parts, e^r - 1 by its Taylor series to r^5, 2^(j/128) from a table with
  // each entry's rounding error beside it. 0 from u = 708 on.
  const EXP_TABLE = new Float64Array([
    1.0, 0.0,
    1.0054299011128027, 9.447885451727066e-17,
    1.0108892860517005, -1.507066976926039e-17,
    1.016378314910953, -5.679155082825012e-17,
    1.0218971486541166, 4.9997448722726326e-17,
    1.0274459491187637, -4.823683599994895e-17,
    1.0330248790212284, 7.357846871247418e-18,
    1.0386341019613787, 5.773230223741951e-17,
    1.0442737824274138, 8.189317638195515e-17,
    1.0499440858006872, 5.326891139980878e-17,
    1.0556451783605572, 1.6665881442326747e-18,
    1.061377227289262, -1.128113245461828e-17,
    1.0671404006768237, -7.402825309426177e-17,
    1.0729348675259756, -3.578659767309563e-18,
    1.0787607977571199, -6.170654745608695e-17,
    1.0846183622133092, 2.919139999949279e-17,
    1.0905077326652577, -2.7939114859515733e-17,
    1.0964290818163769, -5.399285355184285e-17,
    1.102382583307841, 4.776959425256223e-17,
    1.1083684117236787, -7.927701432338473e-17,
    1.1143867425958924, 9.341710609905046e-17,
    1.1204377524096067, -5.534520675707472e-17,
    1.1265216186082418, 4.585670326662351e-17,
    1.1326385195987192, 2.8582430411116143e-17,
    1.1387886347566916, 7.826573258636076e-17,
    1.1449721444318042, 4.053626906769216e-17,
    1.1511892299529827, 2.823784425951061e-17,
    1.1574400736337511, -7.882802262487991e-17,
    1.1637248587775775, 3.2904726646008416e-17,
    1.1700437696832502, -1.5792094703347882e-18,
    1.1763969916502812, 4.721368121170128e-17,
    1.182784710984341, 1.3045277096919659e-17,
    1.189207115002721, 3.3484623336251524e-17,
    1.1956643920398273, 3.8611199774925664e-17,
    1.202156731452703, 5.527550048505249e-17,
    1.2086843236265816, -3.927184172445234e-17,
    1.215247359980469, -6.346552106729483e-17,
    1.2218460329727576, -8.684417614865944e-17,
    1.22848053610687, -1.5456342819397733e-17,
    1.2351510639369334, -8.70763476495455e-17,
    1.241857812073484, 3.750854201303127e-17,
    1.2486009771892048, -6.616854503526488e-17,
    1.255380757024691, -5.346099009198751e-18,
    1.2621973503942507, -2.443726321015018e-17,
    1.2690509571917332, 2.1023049675215714e-18,
    1.275941778396392, 7.771067937501065e-17,
    1.2828700160787783, 1.3357510088834541e-17,
    1.2898358734066657, 6.938291696959204e-17,
    1.2968395546510096, 1.9572585293112036e-17,
    1.3038812651919358, 6.632256961675804e-17,
    1.3109612115247644, -5.478069123926778e-17,
    1.318079601266064, -4.140839310392624e-17,
    1.3252366431597413, -2.1571477251208752e-17,
    1.3324325470831615, -3.8287766552120535e-17,
    1.339667524053303, 6.663804589232195e-17,
    1.3469417862329458, 2.3936187400285282e-17,
    1.3542555469368927, 5.68648095791174e-17,
    1.3616090206382248, 1.1264523354521684e-18,
    1.3690024229745905, 7.007875046906994e-17,
    1.3764359707545302, -5.0119214278381254e-17,
    1.383909881963832, -4.8923067513522756e-17,
    1.3914243757719262, -3.5260089953269434e-17,
    1.3989796725383112, -6.872303720902018e-17,
    1.4065759938190154, 5.001446664133532e-18,
    1.4142135623730951, -6.835808657661922e-17,
    1.4218926021691656, -1.1307344092910212e-17,
    1.42961333839197, -8.416011634717156e-18,
    1.4373759974489824, -2.9247977035436566e-17,
    1.4451808069770467, -2.092304381843353e-17,
    1.4530279958490526, -3.9778645875427124e-17,
    1.460917794180647, -3.833464968654295e-17,
    1.4688504333369818, 5.763611164480894e-17,
    1.4768261459394993, -2.3591094770850053e-17,
    1.4848451658727524, 7.260074661098575e-17,
    1.4929077282912648, 9.50689710108796e-18,
    1.5010140696264256, -4.272956133839906e-17,
    1.5091644275934228, -6.735219232374683e-17,
    1.5173590411982147, -2.8396044410430936e-17,
    1.5255981507445384, -7.226635472101257e-17,
    1.533881997840956, 5.786121003395918e-17,
    1.5422108254079407, 5.1548301170786783e-17,
    1.550584877685, -9.416257568878152e-18,
    1.559004400237837, 2.4253985766689806e-17,
    1.567469639965553, -6.604314051707707e-17,
    1.5759808451078865, -6.432131775424189e-18,
    1.5845382652524937, -1.2204007601863921e-17,
    1.593142151342267, -6.336161863401293e-17,
    1.6017927556826934, -3.7800879246373815e-17,
    1.6104903319492543, 1.5341410053603723e-17,
    1.6192351351948637, 1.2932855580427452e-17,
    1.6280274218573478, -4.123367330661149e-17,
    1.6368674497669644, 4.703083974463456e-17,
    1.645755478153965, -6.152602891550265e-17,
    1.6546917676561943, 5.827849326195279e-17,
    1.6636765803267364, 3.540948262646183e-17,
    1.6727101796415966, -3.2741571320938764e-17,
    1.681792830507429, 4.875160526227062e-17,
    1.6909247992693053, -5.718569790077838e-17,
    1.7001063537185235, -4.719539664590972e-18,
    1.709337763100463, -5.773451958805706e-17,
    1.718619298122478, -1.0772487078934056e-17,
    1.7279512309618377, -6.221808618533911e-17,
    1.7373338352737062, 1.821405440362259e-17,
    1.746767386199169, -6.155536546227639e-17,
    1.7562521603732995, 1.685487290628973e-17,
    1.7657884359332727, 5.3581249177694816e-17,
    1.7753764925265212, 3.621615935336894e-17,
    1.785016611318935, 8.588379527574144e-18,
    1.7947090750031072, 1.01562190116415e-17,
    1.804454167806624, -2.869134889187244e-17,
    1.8142521755003989, -5.495118966122005e-17,
    1.8241033854070534, -5.56965572431627e-17,
    1.8340080864093424, 1.790126907604513e-17,
    1.843966568958626, -3.2211766346200164e-17,
    1.8539791250833855, 5.265370768556274e-17,
    1.864046048397789, 3.5089866402403033e-17,
    1.8741676341103, -3.266924100901318e-17,
    1.8843441790323345, -4.3657593008079375e-17,
    1.8945759815869656, 1.7963932659833022e-17,
    1.9048633418176741, 3.4300925275214166e-17,
    1.9152065613971474, -5.545065618639427e-17,
    1.925605943636125, -5.149009745457733e-17,
    1.9360617934922943, 5.336805878514151e-17,
    1.9465744175792332, 3.498978661192973e-17,
    1.9571441241754002, 4.5784915277060095e-17,
    1.9677712232331759, -5.241934575393899e-17,
    1.978456026387951, 2.0414278897578303e-17,
    1.9891988469672663, 4.124842848606488e-18
  ]);
  const POW2 = new Float64Array(1023); // 2^(i - 1022), exact
  POW2[1022] = 1;
  for (let i = 1021; i >= 0; i--) POW2[i] = POW2[i + 1] * 0.5;
  const EXP_SHIFTER = 6755399441055744; // 1.5 * 2^52: adding it rounds to a whole number
  const EXP_TO_K = 128 * 1.4426950408889634;
  const EXP_LN2_HI = 6.9314718036912381649e-1 / 128;
  const EXP_LN2_LO = 1.90821492927058770002e-10 / 128;

  // e^-u as EXP_PARTS[0] + EXP_PARTS[0] * EXP_PARTS[1] (both 0 from 708 on), the parts apart as
  // the plug-in's expNegParts has them. y is -u 128 / ln 2 to within a rounding or two (the tape
  // step works it out beside u, as the plug-in's step does); k = round(y).
  const EXP_PARTS = new Float64Array(2);
  function expNegParts(u, y) {
    if (!(u < 708)) {
      EXP_PARTS[0] = 0;
      EXP_PARTS[1] = 0;
      return;
    }
    const t = y + EXP_SHIFTER;
    const k = t - EXP_SHIFTER;
    const r = -u - k * EXP_LN2_HI - k * EXP_LN2_LO;
    const j = k & 127;
    const r2 = r * r;
    const r4 = r2 * r2;
    EXP_PARTS[0] = EXP_TABLE[2 * j] * POW2[(k - j) / 128 + 1022];
    EXP_PARTS[1] = EXP_TABLE[2 * j + 1] + r + r2 * (1 / 2 + r * (1 / 6)) + r4 * (1 / 24 + r * (1 / 120));
  }
  function expNeg(u, y = u * -EXP_TO_K) {
    expNegParts(u, y);
    return EXP_PARTS[0] + EXP_PARTS[0] * EXP_PARTS[1];
  }

  const TAIL_AT = TAIL_FROM * TSC;

  /** The line of the curve where t = hT + alT * M lies, in table steps (hT the field scaled by TSC,
   *  alT M the mean field), for the value at + k M: returns at and leaves k in lineK. Inside the
   *  table the interval's line, at = +-intercept + slope hT and k = slope alT; beyond it the tail's
   *  value 1 - tailT / |t| as at, with k = 0; odd. The plug-in's step gets the same bits this way. */
  let lineK = 0;
  function curveLine(T, tailT, t, hT, alT) {
    const a = t < 0 ? -t : t;
    if (!(a < TAIL_AT)) {
      const y = 1 - tailT / a;
      lineK = 0;
      return t < 0 ? -y : y;
    }
    const i = a | 0;
    const sl = T[2 * i + 1];
    lineK = sl * alT;
    return (t < 0 ? -T[2 * i] : T[2 * i]) + sl * hT;
  }

  /** The curve at field v: the line's value where the mean field is 0. */
  const curveAt = (T, tail, v) => curveLine(T, tail * TSC, v * TSC, v * TSC, 0);

  /** One sample on to the tape: Jiles-Atherton along the field, bias as a real down and up swing.
   *  Input in s[IN], output (the previous sample's magnetisation) in s[OUT]. */
  function tape(s, T) {
    let x = s[IN];
    if (!(x > -1e9 && x < 1e9)) x = 0;
    const A = s[BIAS];
    const ik = s[INV_K];
    const c = s[CC];
    const al = s[ALPHA];
    const alT = al * TSC;
    const tailT = s[TAIL] * TSC;
    let Mi = s[MIRR];
    let M = s[MAG];
    let H0 = s[HEND];
    let md = 0;
    for (let pass = 0; pass < 2; pass++) {
      const H1 = pass === 0 ? (s[LAST] + x) / 2 - A : x + A;
      const dH = H1 - H0;
      const down = dH < 0;
      const h = down ? -dH : dH;
      if (h !== 0) {
        let far = false;
        let Mf = 0;
        const off = alT * M;
        const H1T = H1 * TSC;
        const at1 = curveLine(T, tailT, H1T + off, H1T, alT);
        const k1 = lineK;
        // the curve and what the move needs of it, each from the lines as the plug-in's step has them
        const g1 = at1 + k1 * M;
        const e1 = at1 - Mi + k1 * M; // g1 - Mirr
        const d1 = down ? -e1 : e1;
        if (d1 > 0) {
          const H0T = H0 * TSC;
          const at0 = curveLine(T, tailT, H0T + off, H0T, alT);
          const k0 = lineK;
          const e0 = at0 - Mi + k0 * M; // g0 - Mirr
          const dg = at1 - at0 + (k1 - k0) * M; // g1 - g0
          const d0 = down ? -e0 : e0;
          const hk = h * ik;
          const hkK = hk * -EXP_TO_K;
          // far from the start Mirr = a + b e^-u; from the exponential's two parts (s, p) Mirr as
          // (a + b s) + b s p and M as (c1 (a + b s) + c g1) + c1 b s p, as the plug-in's step has them
          let b = 0;
          let sl = 0;
          if (d0 < 0) {
            const w = e1 / dg; // d1 / (d1 - d0)
            const u = hk * w;
            if (u < 1e-5) Mi = Mi + e1 * u * 0.5;
            else {
              sl = dg / hk;
              b = sl;
              expNegParts(u, hkK * w);
              far = true;
            }
          } else {
            const grow = 1 + al * d0 * ik;
            const u = hk * grow;
            if (u < 1e-5) Mi = Mi + (e0 * u + dg * u * 0.5);
            else {
              sl = dg / u;
              b = sl - e0;
              expNegParts(u, hkK * grow);
              far = true;
            }
          }
          if (far) {
            const bs = b * EXP_PARTS[0];
            const ep = EXP_PARTS[1];
            Mi = g1 - sl + bs + bs * ep;
            Mf = (1 - c) * (g1 - sl + bs) + c * g1 + (1 - c) * bs * ep;
          }
        }
        H0 = H1;
        M = far ? Mf : (1 - c) * Mi + c * g1;
      }
      if (pass === 0) md = M;
    }
    s[OUT] = 0.5 * s[M_UP] + 0.25 * (s[M_DOWN] + md);
    s[MIRR] = Mi;
    s[MAG] = M;
    s[HEND] = H0;
    s[LAST] = x;
    s[M_UP] = M;
    s[M_DOWN] = md;
  }

  function setTape(s, mi) {
    const m = MACHINES[mi];
    s[KK] = m.k;
    s[INV_K] = 1 / m.k;
    s[CC] = m.c;
    s[ALPHA] = m.al;
    s[TAIL] = (1 - m.q) / 3;
  }

  const SETTLE = 48; // bias swings that settle a cleared tape

  function clearTape(s, T) {
    s[MIRR] = s[MAG] = s[HEND] = s[LAST] = s[M_UP] = s[M_DOWN] = s[IN] = s[OUT] = 0;
    if (T && s[BIAS] > 0) {
      for (let i = 0; i < SETTLE; i++) {
        s[IN] = 0;
        tape(s, T);
      }
    }
  }

  const electronics = (h, ev) => h - (ev * h * h) / (1 + Math.abs(h));

  function langevin(x) {
    if (x < 0.001) return x - 0.6 * x * x * x;
    return 1 / Math.tanh(3 * x) - 1 / (3 * x);
  }

  const TABLES = [];
  const G0 = [];
  (function buildTables() {
    const CYCLE = 1024;
    const AMP = 0.001;
    for (let mi = 0; mi < MACHINES.length; mi++) {
      const m = MACHINES[mi];
      // each interval's line in table steps: (intercept, slope) side by side, as the plug-in's
      const T = new Float64Array(2 * (TN + 1));
      const at = (i) => (1 - m.q) * langevin(i / TSC) + m.q * Math.tanh(i / TSC);
      for (let i = 0; i <= TN; i++) {
        const here = at(i);
        const slope = at(i + 1) - here;
        T[2 * i] = here - slope * i;
        T[2 * i + 1] = slope;
      }
      TABLES.push(T);
      const s = new Float64Array(TapeState.size);
      setTape(s, mi);
      s[BIAS] = m.acal;
      let re = 0;
      let im = 0;
      for (let n = 0; n < 6 * CYCLE; n++) {
        const j = n % CYCLE;
        let h = AMP * Math.sin((TWO_PI * j) / CYCLE);
        if (m.ev !== 0) h = electronics(h, m.ev);
        s[IN] = h;
        tape(s, T);
        if (n >= 5 * CYCLE) {
          re += s[OUT] * Math.cos((TWO_PI * j) / CYCLE);
          im += s[OUT] * Math.sin((TWO_PI * j) / CYCLE);
        }
      }
      G0.push((2 * Math.sqrt(re * re + im * im)) / CYCLE / AMP);
    }
  })();

  // ---- filters ----

  function shelf1(fz, fp, fs) {
    const kz = 1 / Math.tan((Math.PI * fz) / fs);
    const kp = 1 / Math.tan((Math.PI * fp) / fs);
    const n = 1 + kp;
    return [(1 + kz) / n, (1 - kz) / n, (1 - kp) / n];
  }
  const invert1 = (c) => [1 / c[0], c[2] / c[0], c[1] / c[0]];
  function tilt1(fc, dB, fs) {
    const g = Math.pow(10, dB / 20);
    const K = Math.tan((Math.PI * Math.min(fc, 0.4 * fs)) / fs) * Math.sqrt(g);
    const n = 1 + K;
    return [(g + K) / n, (K - g) / n, (K - 1) / n];
  }
  const clampF = (f, fs) => Math.min(Math.max(f, 5), 0.45 * fs);
  function peak2(f, Q, dB, fs) {
    const w = (TWO_PI * clampF(f, fs)) / fs;
    const alpha = Math.sin(w) / (2 * Q);
    const A = Math.pow(10, dB / 40);
    const a0 = 1 + alpha / A;
    const b1 = (-2 * Math.cos(w)) / a0;
    return [(1 + alpha * A) / a0, b1, (1 - alpha * A) / a0, b1, (1 - alpha / A) / a0];
  }
  function high2(f, Q, fs) {
    const w = (TWO_PI * clampF(f, fs)) / fs;
    const alpha = Math.sin(w) / (2 * Q);
    const a0 = 1 + alpha;
    const b0 = (1 + Math.cos(w)) / 2 / a0;
    return [b0, -2 * b0, b0, (-2 * Math.cos(w)) / a0, (1 - alpha) / a0];
  }
  function band2(f, Q, fs) {
    const w = (TWO_PI * clampF(f, fs)) / fs;
    const alpha = Math.sin(w) / (2 * Q);
    const a0 = 1 + alpha;
    return [alpha / a0, 0, -alpha / a0, (-2 * Math.cos(w)) / a0, (1 - alpha) / a0];
  }

  // ---- the head ----

  function loss(cf, f, trim) {
    if (f <= 0 || trim <= 0) return 1;
    const lambda = cf.um / f;
    const xg = (Math.PI * cf.gap * trim) / lambda;
    const g = xg < 1e-4 ? 1 : Math.abs(Math.sin(xg) / xg);
    const spacing = Math.exp((-TWO_PI * cf.space * trim) / lambda);
    const u = (TWO_PI * cf.thick * trim) / lambda;
    const t = u < 1e-4 ? 1 : (1 - Math.exp(-u)) / u;
    return g * spacing * t;
  }

  /** The biased tape's answer to a tiny click (12 tape samples), measured in the scratch state. */
  function tapeClick(click, scratch, mi, A) {
    if (!(A > 0.002)) {
      click.fill(0);
      click[0] = 0.125;
      click[1] = 0.75;
      click[2] = 0.125;
      return;
    }
    const T = TABLES[mi];
    const STEP = 1e-4;
    scratch.fill(0);
    setTape(scratch, mi);
    scratch[BIAS] = A;
    clearTape(scratch, T);
    scratch[IN] = 0;
    tape(scratch, T);
    const rest = scratch[OUT];
    for (let j = 0; j < CLICK; j++) {
      scratch[IN] = j === 0 ? STEP : 0;
      tape(scratch, T);
      click[j] = (scratch[OUT] - rest) / STEP;
    }
  }

  function tapeDroop(click, f, fsT) {
    const w = (TWO_PI * f) / fsT;
    let re = 0;
    let im = 0;
    let dc = 0;
    for (let j = 0; j < CLICK; j++) {
      re += click[j] * Math.cos(w * j);
      im += click[j] * Math.sin(w * j);
      dc += click[j];
    }
    const d = Math.sqrt(re * re + im * im) / Math.max(dc, 1e-9);
    return Math.min(Math.max(d, 0.5), 1.25);
  }

  const COS = new Float64Array(32 * 32);
  for (let k = 0; k < 32; k++) for (let m = 0; m < 32; m++) COS[k * 32 + m] = Math.cos((TWO_PI * k * m) / TAPS);

  /** Linear-phase head-loss filter by frequency sampling, making up the tape's own droop. */
  function lossTaps(taps, hd, cf, trim, fs, click) {
    const fsT = tapeOver(fs) * fs;
    for (let k = 0; k < 32; k++) {
      const f = (k * fs) / TAPS;
      hd[k] = loss(cf, f, trim) / tapeDroop(click, f, fsT);
    }
    for (let m = 0; m < 32; m++) {
      let sum = 0;
      for (let k = 1; k < 32; k++) sum += hd[k] * COS[k * 32 + m];
      taps[HC + m] = taps[HC - m] = (hd[0] + 2 * sum) / TAPS;
    }
  }

  function makeHead() {
    return {
      pk: Float64Array.of(1, 0, 0, 0, 0), dip: Float64Array.of(1, 0, 0, 0, 0), hp: Float64Array.of(1, 0, 0, 0, 0),
      tilt: Float64Array.of(1, 0, 0),
      taps: new Float64Array(TAPS), click: new Float64Array(CLICK), scratch: new Float64Array(14),
      hd: new Float64Array(32),
    };
  }

  const BUMP = 1;
  const HIGH = 2;
  const TILT = 4;

  /** Redesigns the parts of the head named by the flags in what. */
  function design(D, cf, bump, high, bias, fs, what) {
    if (what & BUMP) {
      const g = (cf.bump * bump) / 100;
      D.pk.set(peak2(cf.fb, 1.3, g, fs));
      D.dip.set(peak2(cf.fb / 2, 1.5, -0.45 * g, fs));
      D.hp.set(high2(cf.fhp, Math.SQRT1_2, fs));
    }
    if (what & HIGH) {
      tapeClick(D.click, D.scratch, cf.mi, biasAmp(cf.acal, bias));
      lossTaps(D.taps, D.hd, cf, high / 100, fs, D.click);
    }
    if (what & TILT) D.tilt.set(tilt1(5000, biasTilt(bias), fs));
  }

  // ---- transport and noise ----

  const FLUT2 = 2.7;
  const FLUT2_AMP = 0.35;
  const DRIFT_HZ = 0.5;
  const DRIFT_RMS = 0.25;
  const SCRAPE_RMS = 0.3;
  const SCRAPE_Q = 3;
  const TIERS_MS = [0.5, 2, 8, 25];
  const STOP_START = 0.5;

  const excursion = (cf, W, F) =>
    W * (1 / (TWO_PI * cf.fw) + (3.5 * DRIFT_RMS) / (TWO_PI * DRIFT_HZ))
    + (F * (1 + FLUT2_AMP / FLUT2)) / (TWO_PI * cf.ff);

  /** The tape's nominal delay in samples for the given depths (percent). */
  function centre(cf, wow, flutter, fs) {
    const E = excursion(cf, wowPk(cf, wow), flutPk(cf, flutter)) * 1000;
    let tier = TIERS_MS[TIERS_MS.length - 1];
    for (const t of TIERS_MS) {
      if (E <= 0.6 * t) {
        tier = t;
        break;
      }
    }
    return Math.max(2, Math.round((tier * fs) / 1000));
  }

  const hissShelf = (cf, fs) => shelf1(cf.fz, Math.min(4 * cf.fz, 0.45 * fs), fs);
  function hissPower(c, fs, f0, f1) {
    const N = 400;
    let sum = 0;
    for (let i = 0; i < N; i++) {
      const w = (TWO_PI * (f0 + ((f1 - f0) * (i + 0.5)) / N)) / fs;
      const cw = Math.cos(w);
      sum += (c[0] * c[0] + c[1] * c[1] + 2 * c[0] * c[1] * cw) / (1 + c[2] * c[2] + 2 * c[2] * cw);
    }
    return ((sum / N) * (f1 - f0) * 2) / fs;
  }

  const MACHINE_KEYS = MACHINES.map((m) => m.key);
  // The engine's settings as the worklet's frame takes them: id -> range and default, options by
  // key, switches as booleans (the plug-in's settings list, without the quality: Live only).
  const SETTINGS = {
    input: { min: -12, max: 24, def: 0 },
    bias: { min: 0, max: 200, def: 100 },
    sat: { min: 0, max: 100, def: 50 },
    wow: { min: 0, max: 400, def: 100 },
    flutter: { min: 0, max: 400, def: 100 },
    hiss: { min: -40, max: 30, def: 0 },
    mix: { min: 0, max: 100, def: 100 },
    out: { min: -24, max: 24, def: 0 },
    bump: { min: 0, max: 200, def: 100 },
    high: { min: 0, max: 300, def: 100 },
    hum: { min: -100, max: -40, def: -100 },
    xtalk: { min: -70, max: -20, def: -50 },
    width: { min: 0, max: 100, def: 20 },
    drop: { min: 0, max: 100, def: 0 },
    print: { min: -70, max: -30, def: -70 },
    stoptime: { min: 0.1, max: 2, def: 0.8 },
    speed: { options: SPEEDS, def: 'ips15' },
    machine: { options: MACHINE_KEYS, def: 'studio' },
    eq: { options: STANDARDS, def: 'nab' },
    auto: { bool: true, def: true },
    noise: { bool: true, def: true },
    stop: { bool: true, def: false },
    bypass: { bool: true, def: false },
  };

  // ---- the sample loop's pure pieces ----

  /** The generators' step (a 32-bit linear congruence) and its scale to -1..1. */
  const lcg = (x) => (Math.imul(x, 1664525) + 1013904223) | 0;
  const U = 1 / 2147483648;

  /** First-order section (b0, b1, a1) with its memory at s[k]. */
  function one(c, s, k, x) {
    const y = c[0] * x + s[k];
    s[k] = c[1] * x - c[2] * y;
    return y;
  }

  /** Second-order section (b0, b1, b2, a1, a2) with its memories at s[k], s[k + 1]. */
  function two(c, s, k, x) {
    const y = c[0] * x + s[k];
    s[k] = c[1] * x - c[3] * y + s[k + 1];
    s[k + 1] = c[2] * x - c[4] * y;
    return y;
  }

  /** The Hermite (Catmull-Rom) read of the tape d quarter-samples behind the write point b. */
  function hermite(tp, tmask, b, d) {
    const n = Math.floor(d);
    const f = d - n;
    const y0 = tp[(b - n) & tmask];
    if (f === 0) return y0;
    const ym = tp[(b - n + 1) & tmask];
    const y1 = tp[(b - n - 1) & tmask];
    const y2 = tp[(b - n - 2) & tmask];
    const c1 = 0.5 * (y1 - ym);
    const c2 = ym - 2.5 * y0 + 2 * y1 - 0.5 * y2;
    const c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
  }

  /** Pulls the rotors (cos, sin pairs) in o[0..n) back to unit length, to first order. */
  function renormalise(o, n) {
    for (let q = 0; q < n; q += 2) {
      const r = 1.5 - 0.5 * (o[q] * o[q] + o[q + 1] * o[q + 1]);
      o[q] *= r;
      o[q + 1] *= r;
    }
  }

  /** One step of a one-pole glide from v towards t, landing on t once within eps. */
  function glide(v, t, k, eps) {
    const n = v + (t - v) * k;
    return Math.abs(t - n) < eps ? t : n;
  }

  return {
    REF, NS, TapeState, Num, TAPS, HC, CLICK, MACHINES, SPEEDS, STANDARDS, SPEED_IPS, TABLES, G0, BUMP, HIGH, TILT,
    TN, TSC, TAIL_FROM, SETTLE, EXP_TABLE, EXP_SHIFTER, EXP_TO_K, EXP_LN2_HI, EXP_LN2_LO,
    FLUT2, FLUT2_AMP, DRIFT_HZ, DRIFT_RMS, SCRAPE_RMS, SCRAPE_Q, STOP_START,
    SETTINGS, MACHINE_KEYS, lcg, U, one, two, hermite, renormalise, glide,
    fill, code, satShift, biasAmp, biasTilt, wowPk, flutPk, hissDb, dropRate, dropDepth, tapeOver,
    expNeg, curveAt, tape, setTape, clearTape, electronics, shelf1, invert1, tilt1, peak2, high2, band2,
    loss, tapeClick, tapeDroop, lossTaps, makeHead, design, excursion, centre, hissShelf, hissPower,
  };
}

function verdelTapeWorklet(B, M) {
  'use strict';
  const TWO_PI = 2 * Math.PI;
  const CH = 64; // engine chunk
  const REBUILD_MARGIN = 32; // samples of silence beyond the latency before a machine is rebuilt
  const LAT_FIXED = B.DELAY4 + M.HC; // oversampling and head-loss filter, samples
  const HB = B.halfband(71, 10.5);
  const HB2 = B.halfband(15, 13);
  const quiet = B.quiet;
  const NS = M.NS;
  // a channel's numbers (M.TapeState, M.Num), as plain constants for the hot loops
  const BIAS = M.TapeState.bias, IN = M.TapeState.in, OUT = M.TapeState.out;
  const PRE = M.Num.preEmphasis, DE = M.Num.deEmphasis, PT1 = M.Num.print1, PT2 = M.Num.print2;
  const LIFT = M.Num.lowLift, CUT = M.Num.lowCut, HSH = M.Num.hissShelf, XLP = M.Num.crosstalk;
  const TILT = M.Num.tilt, PK = M.Num.head, DIP = M.Num.head + 2, HPF = M.Num.head + 4;
  const VU = M.Num.vu, PEAK = M.Num.peak;

  const { SETTINGS, MACHINE_KEYS, lcg, U, one, two, hermite, renormalise, glide } = M;

  class Channel {
    constructor(tsize) {
      this.num = new Float64Array(NS);
      this.hist = new Float64Array(128);
      this.x = new Float64Array(128);
      this.bx = new Float64Array(64);
      this.bw = new Float64Array(128);
      this.w = new Float64Array(256);
      this.i = 0;
      this.j = 0;
      this.st8 = new B.Stage8();
      this.tape = new Float32Array(tsize);
    }
    clearPath() {
      this.x.fill(0);
      this.bx.fill(0);
      this.bw.fill(0);
      this.w.fill(0);
      this.i = 0;
      this.j = 0;
      this.hist.fill(0);
      this.st8.clear();
    }
  }

  class TapeProcessor extends B.Frame {
    constructor() {
      super(SETTINGS);
    }

    // ---- frame hooks ----

    /* The state start() makes. Where the plug-in's engine has the same value it has the same name
     * (see the glossary in tape/dsp/TapeEngine.h: cf, built, gi, hsc, ba, hz, hm, xt, pt, wv, fv,
     * wth, vBump, vHigh, vBias, fd, held, tsize, tmask, dmax, tw, since, dbase, hp, primed, deep);
     * the page's own, and the C++ parts they stand for:
     *   T, ev          the curve table and the electronics' even-harmonic amount
     *   seed           the six generators: drift left and right, scrape, hiss left and right, dropouts
     *   pe, de, lu, ld pre- and de-emphasis, record low lift and playback low cut (Emphasis)
     *   hsh, hissRms   the hiss shelf and its RMS (Hiss)
     *   osc, stp       the rotors (cos, sin) of wow, flutter, second flutter and hum, and their steps
     *   a1, a2, b1, b2, da, zRms  the drift's one-pole stages (left a, right b), coefficient and RMS
     *   sc, sc1, sc2, scRms       the scrape band-pass, its memories and RMS
     *   aw, af, af2, ad, asc      the wobble's sizes at the end of the last chunk
     *   lastL, lastR, slowL, slowR, prevL, prevR, skip  wobble offsets: last, without scrape, last
     *                  reported; skip: the next pitch reading is not one (Wobble, LiveData)
     *   spd, so, xf, oA, oAnext, pos  reel speed, stop offset, glide, late read point, position (Reels)
     *   ptA, ptB, ptNorm, ptBase  print-through's two one-poles, its level and distance (PrintThrough)
     *   drT, drLen, drDep, dgNow  dropout samples left, length, depth and the gain now (Dropouts)
     *   ag, dyn, msIn, msWet, ew, sq, primed2  auto gain's gain, make-up, mean squares, wet energy
     *                  of the block, squeeze and its own "started" (AutoGain)
     *   rn, xa, vuK    samples since the last report, crosstalk low-pass and VU coefficients
     *   DL, DR, SP, SO, XF, DG    the chunk's per-sample transport (dl, dr, sp, so, xf, dg in C++)
     *   toTape, played, ramps     hand-overs between a channel's passes and the chunk's ramps
     *   memo           the last latency asked for, kept while the settings that set it stay */
    start() {
      const fs = this.sr;
      let tsize = 65536;
      while (4 * fs * 2.7 > tsize) tsize *= 2;
      this.tsize = tsize;
      this.tmask = tsize - 1;
      this.dmax = tsize - 8;
      this.tw = 0;
      this.since = 0;
      this.deep = fs < 70000;
      this.ch = [new Channel(tsize), new Channel(tsize)];
      this.hp = 0;
      this.cf = this.configFor();
      this.built = -1;
      this.head = M.makeHead();
      this.seed = [11111, 22222, 33333, 44444, 55555, 66666];
      this.pe = Float64Array.of(1, 0, 0);
      this.de = Float64Array.of(1, 0, 0);
      this.lu = Float64Array.of(1, 0, 0);
      this.ld = Float64Array.of(1, 0, 0);
      this.hsh = Float64Array.of(1, 0, 0);
      this.sc = new Float64Array(5);
      this.ptBase = 0;
      this.sc1 = 0;
      this.sc2 = 0;
      this.T = M.TABLES[0];
      this.ev = 0;
      this.oA = this.oAnext = 0;
      this.ptA = this.ptB = 0;
      this.ptNorm = 1;
      this.dbase = 3;
      this.primed = this.primed2 = false;
      this.haveSettings = false;
      this.fd = 0;
      this.held = 0;
      this.hissRms = 1;
      this.skip = true;
      this.gi = this.hsc = 1;
      this.ba = 0;
      this.wv = this.fv = this.wth = this.hz = this.hm = this.xt = this.pt = 0;
      this.vBump = this.vHigh = this.vBias = 100;
      this.aw = this.af = this.af2 = this.ad = this.asc = 0;
      this.lastL = this.lastR = this.slowL = this.slowR = this.prevL = this.prevR = 0;
      this.osc = new Float64Array([1, 0, 1, 0, 1, 0, 1, 0]); // wow, flutter, second flutter, hum: (cos, sin)
      this.stp = new Float64Array([1, 0, 1, 0, 1, 0, 1, 0]);
      this.a1 = this.a2 = this.b1 = this.b2 = 0;
      this.da = 0;
      this.zRms = this.scRms = 1;
      this.spd = 1;
      this.so = this.xf = 0;
      this.pos = 0;
      this.drT = 0;
      this.drLen = 1;
      this.drDep = 0;
      this.dgNow = 1;
      this.ag = this.dyn = 1;
      this.msIn = this.msWet = this.ew = this.sq = 0;
      this.rn = 0;
      this.xa = 1 - Math.exp((-TWO_PI * 250) / fs);
      this.vuK = 1 - Math.exp(-1 / (0.065 * fs));
      this.DL = new Float64Array(CH + 1);
      this.DR = new Float64Array(CH + 1);
      this.SP = new Float64Array(CH);
      this.SO = new Float64Array(CH);
      this.XF = new Float64Array(CH);
      this.DG = new Float64Array(CH);
      // between a channel's three passes: the tape's input, then what the playback head delivers
      this.toTape = new Float64Array(4 * CH);
      this.played = new Float64Array(4 * CH);
      // where the chunk's ramps start (0) and end (1); crosstalk and hum take their own
      this.ramps = { gi0: 1, gi1: 1, hsc0: 1, hsc1: 1, ba0: 0, ba1: 0, fd0: 0, fd1: 0, hz0: 0, hz1: 0, hm0: 0, xt0: 0 };
      this.wobbleTarget = new Float64Array(5);
      this.memo = { key: -1, wow: NaN, flutter: NaN, centre: 2 };
    }

    reset() {
      for (const c of this.ch) {
        c.clearPath();
        M.clearTape(c.num, this.T);
        for (let k = M.Num.preEmphasis; k < NS; k++) c.num[k] = 0;
      }
      this.since = 0;
      this.held = 0;
      this.fd = 0;
      this.so = this.xf = 0;
      this.oA = this.oAnext = 0;
      this.drT = 0;
      this.msIn = this.msWet = this.ew = 0;
    }

    latencyFor() {
      const v = this.v;
      const mm = this.memo;
      const key = this.wantedCode();
      if (key !== mm.key || v.wow !== mm.wow || v.flutter !== mm.flutter) {
        mm.key = key;
        mm.wow = v.wow;
        mm.flutter = v.flutter;
        mm.centre = M.centre(this.configFor(), v.wow, v.flutter, this.sr);
      }
      return LAT_FIXED + mm.centre;
    }

    settingsChanged() {
      this.haveSettings = true;
    }

    configFor() {
      const v = this.v;
      return M.fill(M.SPEEDS.indexOf(v.speed), MACHINE_KEYS.indexOf(v.machine), M.STANDARDS.indexOf(v.eq));
    }

    wantedCode() {
      const v = this.v;
      return M.code(M.SPEEDS.indexOf(v.speed), MACHINE_KEYS.indexOf(v.machine), M.STANDARDS.indexOf(v.eq));
    }

    run(L, R, n) {
      if (!this.haveSettings) {
        L.fill(0, 0, n);
        R.fill(0, 0, n);
        return;
      }
      for (let o = 0; o < n; o += CH) this.chunk(L, R, o, Math.min(CH, n - o));
      const bad = this.autoGain(L, R, n);
      this.safety(bad);
    }

    // ---- machine ----

    setup(want) {
      const fs = this.sr;
      const cf = this.configFor();
      this.cf = cf;
      this.built = want;
      this.T = M.TABLES[cf.mi];
      this.ev = cf.ev;
      for (const c of this.ch) M.setTape(c.num, cf.mi);
      this.pe.set(M.shelf1(cf.fz, cf.fp, 4 * fs));
      this.de.set(M.invert1(this.pe));
      if (cf.lf === 1) {
        const ld = M.shelf1(25, 50, fs);
        ld[0] *= 0.5;
        ld[1] *= 0.5;
        this.ld.set(ld);
        this.lu.set(M.invert1(ld));
      } else {
        this.ld.set([1, 0, 0]);
        this.lu.set([1, 0, 0]);
      }
      this.hsh.set(M.hissShelf(cf, fs));
      this.hissRms = Math.sqrt(M.hissPower(this.hsh, fs, 20, Math.min(20000, fs / 2)) / 3);
      const steps = [cf.fw, cf.ff, cf.ff * M.FLUT2, cf.mains];
      for (let k = 0; k < 4; k++) {
        const w = (TWO_PI * steps[k]) / fs;
        this.stp[2 * k] = Math.cos(w);
        this.stp[2 * k + 1] = Math.sin(w);
      }
      const a = 1 - Math.exp((-TWO_PI * M.DRIFT_HZ) / fs);
      const b = 1 - a;
      this.da = a;
      this.zRms = Math.sqrt((a * a * a * a * (1 + b * b)) / Math.pow(1 - b * b, 3) / 3);
      this.sc.set(M.band2(cf.fsc, M.SCRAPE_Q, fs));
      {
        const c = this.sc;
        let z0 = 0;
        let z1 = 0;
        let e = 0;
        for (let i = 0; i < 3000; i++) {
          const x = i === 0 ? 1 : 0;
          const y = c[0] * x + z0;
          z0 = c[1] * x - c[3] * y + z1;
          z1 = c[2] * x - c[4] * y;
          e += y * y;
        }
        this.scRms = Math.sqrt(e / 3);
      }
      const f4 = 4 * fs;
      this.ptA = 1 - Math.exp((-TWO_PI * 2000) / f4);
      this.ptB = 1 - Math.exp((-TWO_PI * 300) / f4);
      {
        const pa = this.ptA;
        const pb = 1 - pa;
        const e = 1 - this.ptB;
        const cw = Math.cos((TWO_PI * 1000) / f4);
        this.ptNorm = 1 / Math.sqrt(((pa * pa) / (1 - 2 * pb * cw + pb * pb)) * e * e * (2 - 2 * cw)
          / (1 - 2 * e * cw + e * e));
      }
      this.ptBase = Math.round(cf.print * f4);
      M.design(this.head, cf, this.vBump, this.vHigh, this.vBias, fs, M.BUMP | M.HIGH | M.TILT);
    }

    // ---- one chunk of m samples at offset o ----

    /** The chunk step (rebuild, smoothers, transport), then each channel's path, then crosstalk and hum. */
    chunk(L, R, o, m) {
      const lat = this.latency;
      // configuration change: fade down, wait for the machine to empty, rebuild, fade up
      const want = this.wantedCode();
      const jump = this.rebuildWhenDue(want, m, lat);
      const r = this.ramps;
      const fstep = m / (0.005 * this.sr);
      r.fd0 = this.fd;
      this.fd = want !== this.built ? Math.max(r.fd0 - fstep, 0) : Math.min(r.fd0 + fstep, 1);
      r.fd1 = this.fd;

      this.smooth(r, m, jump);
      this.moveTransport(m, lat, jump);

      this.path(this.ch[0], L, o, m, r, 3, this.DL);
      this.path(this.ch[1], R, o, m, r, 4, this.DR);

      this.since = Math.min(this.since + 4 * m, this.tsize);
      this.tw = (this.tw + 4 * m) & this.tmask;
      this.hp = (this.hp + m) & 63;
      this.oA = this.oAnext;

      this.crosstalkAndHum(L, R, o, m, r.xt0, this.xt, r.hm0, this.hm);
    }

    /** Rebuilds the machine when its configuration is due (at once when not primed); true when it did. */
    rebuildWhenDue(want, m, lat) {
      if (want === this.built && this.primed) {
        this.held = 0;
        return false;
      }
      // held counts the chunks already run at silence, so the machine has really emptied
      if (!this.primed || (this.fd === 0 && this.held >= lat + REBUILD_MARGIN)) {
        this.setup(want);
        this.held = 0;
        return true;
      }
      if (this.fd === 0) this.held += m;
      return false;
    }

    /** The smoothers glide to the settings' targets (20 ms, wobble sizes 150 ms); a jump takes them
     *  at once, the first also primes the machine. r receives each ramp's start and end. */
    smooth(r, m, jump) {
      const fs = this.sr;
      const v = this.v;
      const cf = this.cf;
      const k20 = 1 - Math.exp(-m / (0.02 * fs));
      const k150 = 1 - Math.exp(-m / (0.15 * fs));
      const giT = Math.pow(10, v.input / 20);
      const hscT = (cf.href / M.REF) * Math.pow(10, M.satShift(v.sat) / 20);
      const baT = M.biasAmp(cf.acal, v.bias);
      const hzT = v.noise && v.hiss > -39.5 ? Math.pow(10, M.hissDb(cf, v.hiss, v.sat) / 20) / this.hissRms : 0;
      const hmT = v.noise && v.hum > -99.5 ? Math.pow(10, v.hum / 20) : 0;
      const xtT = v.xtalk > -69.5 ? Math.pow(10, v.xtalk / 20) : 0;
      const ptT = v.print > -69.5 ? Math.pow(10, v.print / 20) * this.ptNorm : 0;
      const wvT = M.wowPk(cf, v.wow);
      const fvT = M.flutPk(cf, v.flutter);
      const wthT = ((v.width / 100) * Math.PI) / 4;

      if (jump) {
        this.gi = giT;
        this.hsc = hscT;
        this.ba = baT;
        this.hz = hzT;
        this.hm = hmT;
        this.xt = xtT;
        this.pt = ptT;
        this.wv = wvT;
        this.fv = fvT;
        this.wth = wthT;
        if (!this.primed) this.prime(baT);
        this.primed = true;
      }

      r.gi0 = this.gi;
      r.hsc0 = this.hsc;
      r.ba0 = this.ba;
      r.hz0 = this.hz;
      r.hm0 = this.hm;
      r.xt0 = this.xt;
      this.gi = r.gi1 = glide(r.gi0, giT, k20, 1e-6);
      this.hsc = r.hsc1 = glide(r.hsc0, hscT, k20, 1e-6);
      this.ba = r.ba1 = glide(r.ba0, baT, k20, 1e-7);
      this.hz = r.hz1 = glide(r.hz0, hzT, k20, 1e-9);
      this.hm = glide(r.hm0, hmT, k20, 1e-9);
      this.xt = glide(r.xt0, xtT, k20, 1e-8);
      this.pt = glide(this.pt, ptT, k20, 1e-8);
      this.wv = glide(this.wv, wvT, k150, 1e-9);
      this.fv = glide(this.fv, fvT, k150, 1e-9);
      this.wth = glide(this.wth, wthT, k150, 1e-6);
      let flags = 0;
      const nb = glide(this.vBump, v.bump, k20, 0.01);
      const nh = glide(this.vHigh, v.high, k20, 0.01);
      const nbi = glide(this.vBias, v.bias, k20, 0.01);
      if (nb !== this.vBump) flags |= M.BUMP;
      if (nh !== this.vHigh) flags |= M.HIGH;
      if (nbi !== this.vBias) flags |= M.HIGH | M.TILT;
      this.vBump = nb;
      this.vHigh = nh;
      this.vBias = nbi;
      if (flags) M.design(this.head, cf, nb, nh, nbi, fs, flags);
    }

    /** The first chunk (and the first after a blow-up): the transport where STOP has it, the head
     *  at the settings, the tape at the bias amplitude and settled. */
    prime(biasAmplitude) {
      const v = this.v;
      this.spd = v.stop ? 0 : 1;
      this.vBump = v.bump;
      this.vHigh = v.high;
      this.vBias = v.bias;
      M.design(this.head, this.cf, this.vBump, this.vHigh, this.vBias, this.sr, M.BUMP | M.HIGH | M.TILT);
      for (const c of this.ch) {
        c.num[BIAS] = biasAmplitude;
        M.clearTape(c.num, this.T);
      }
    }

    /** The read point, the wobble, the reels and the dropouts for the chunk. */
    moveTransport(m, lat, jump) {
      // read point in quarter-samples: the tape's own quarter-sample and the 8x stage are taken off
      this.dbase = Math.max(4 * Math.max(lat - LAT_FIXED, 1) - 1 - (this.deep ? 4 * B.DELAY8 : 0), 3);
      const lim = this.dbase - 2;
      this.wobble(m, jump, lim);
      this.transport(m, lim);
      this.dropouts(m);
    }

    /** The wobble's sizes for the glided wow and flutter, quarter-samples: wow, flutter, second
     *  flutter, drift, scrape. */
    wobbleSizes() {
      const f4 = 4 * this.sr;
      const cf = this.cf;
      const W = this.wv;
      const F = this.fv;
      const t = this.wobbleTarget;
      t[0] = (W * f4) / (TWO_PI * cf.fw);
      t[1] = (F * f4) / (TWO_PI * cf.ff);
      t[2] = (F * M.FLUT2_AMP * f4) / (TWO_PI * M.FLUT2 * cf.ff);
      t[3] = (W * M.DRIFT_RMS * f4) / (TWO_PI * M.DRIFT_HZ) / this.zRms;
      t[4] = (F * M.SCRAPE_RMS * f4) / (TWO_PI * cf.fsc) / this.scRms;
      return t;
    }

    /** The read point's wobble over the chunk into DL and DR (entry 0: the previous chunk's last). */
    wobble(m, jump, lim) {
      const [wT, fT, f2T, dT, sT] = this.wobbleSizes();
      let iw = 0, iff = 0, if2 = 0, id = 0, isc = 0;
      if (jump) {
        this.aw = wT;
        this.af = fT;
        this.af2 = f2T;
        this.ad = dT;
        this.asc = sT;
        this.skip = true;
      } else {
        iw = (wT - this.aw) / m;
        iff = (fT - this.af) / m;
        if2 = (f2T - this.af2) / m;
        id = (dT - this.ad) / m;
        isc = (sT - this.asc) / m;
      }
      const scrape = sT > 0 || this.asc > 0;
      const ct = Math.cos(this.wth);
      const st = Math.sin(this.wth);
      const o = this.osc;
      const p = this.stp;
      const da = this.da;
      const sc = this.sc;
      const DL = this.DL;
      const DR = this.DR;
      DL[0] = this.lastL;
      DR[0] = this.lastR;
      let sL = this.seed[0];
      let sR = this.seed[1];
      let sS = this.seed[2];
      let a1 = this.a1, a2 = this.a2, b1 = this.b1, b2 = this.b2;
      let aw = this.aw, af = this.af, af2 = this.af2, ad = this.ad, asc = this.asc;
      let z0 = this.sc1, z1 = this.sc2;
      let dl = 0, dr = 0;
      for (let i = 0; i < m; i++) {
        for (let q = 0; q < 6; q += 2) {
          const c = o[q];
          const s = o[q + 1];
          o[q] = c * p[q] - s * p[q + 1];
          o[q + 1] = s * p[q] + c * p[q + 1];
        }
        sL = lcg(sL);
        a1 += da * (sL * U - a1);
        a2 += da * (a1 - a2);
        sR = lcg(sR);
        b1 += da * (sR * U - b1);
        b2 += da * (b1 - b2);
        aw += iw;
        af += iff;
        af2 += if2;
        ad += id;
        asc += isc;
        const com = aw * o[0] + af * o[2] + af2 * o[4] + ad * a2;
        const dif = aw * o[1] + af * o[3] + af2 * o[5] + ad * b2;
        dl = ct * com + st * dif;
        dr = ct * com - st * dif;
        this.slowL = dl;
        this.slowR = dr;
        if (scrape) {
          sS = lcg(sS);
          const x = sS * U;
          const y = sc[0] * x + z0;
          z0 = sc[1] * x - sc[3] * y + z1;
          z1 = sc[2] * x - sc[4] * y;
          dl += asc * y;
          dr += asc * y;
        }
        DL[i + 1] = dl > lim ? lim : dl < -lim ? -lim : dl;
        DR[i + 1] = dr > lim ? lim : dr < -lim ? -lim : dr;
      }
      renormalise(o, 6);
      this.seed[0] = sL;
      this.seed[1] = sR;
      this.seed[2] = sS;
      this.a1 = a1; this.a2 = a2; this.b1 = b1; this.b2 = b2;
      this.aw = aw; this.af = af; this.af2 = af2; this.ad = ad; this.asc = asc;
      this.sc1 = z0; this.sc2 = z1;
      this.lastL = DL[m]; this.lastR = DR[m];
    }

    transport(m, lim) {
      const fs = this.sr;
      const v = this.v;
      const target = v.stop ? 0 : 1;
      const down = 1 / (v.stoptime * fs);
      const up = 1 / (v.stoptime * M.STOP_START * fs);
      if (this.spd === 0) {
        this.so = 0;
        this.xf = 0;
        this.oA = 0;
      } else if (this.spd === 1 && this.so > 0 && this.xf === 0) {
        this.oA = this.so;
        this.so = 0;
        this.xf = 1e-9;
      }
      const soMax = this.dmax - this.dbase - lim - 8;
      const xfStep = 1 / (0.025 * fs);
      let spd = this.spd;
      let so = this.so;
      let xf = this.xf;
      for (let i = 0; i < m; i++) {
        if (spd > target) spd = Math.max(spd - down, target);
        else if (spd < target) spd = Math.min(spd + up, target);
        this.SP[i] = spd;
        this.SO[i] = so;
        so = Math.min(so + 4 * (1 - spd), soMax);
        if (xf > 0) {
          xf += xfStep;
          if (xf >= 1) xf = 0;
        }
        this.XF[i] = xf > 0 ? xf * xf * (3 - 2 * xf) : 1;
        this.pos += spd;
        if (this.pos > 1e15) this.pos = 0;
      }
      this.spd = spd;
      this.so = so;
      this.xf = xf;
      this.oAnext = xf > 0 ? this.oA : 0;
    }

    dropouts(m) {
      const fs = this.sr;
      const k = this.v.drop;
      if (this.drT <= 0 && k > 0) {
        let s = lcg(this.seed[5]);
        if ((s * U + 1) / 2 < (M.dropRate(k) * m) / fs) {
          s = lcg(s);
          this.drLen = (0.02 + 0.05 * (s * U + 1)) * fs;
          this.drT = this.drLen;
          s = lcg(s);
          this.drDep = (1 - Math.pow(10, -M.dropDepth(k) / 20)) * (0.7 + 0.15 * (s * U + 1));
        }
        this.seed[5] = s;
      }
      let g = 1;
      for (let i = 0; i < m; i++) {
        if (this.drT > 0) {
          g = 1 - this.drDep * 0.5 * (1 - Math.cos(TWO_PI * (1 - this.drT / this.drLen)));
          this.drT -= 1;
        } else g = 1;
        this.DG[i] = g;
      }
      this.dgNow = g;
    }

    /** One channel's per-sample path over the chunk, in three passes as in the plug-in's engine,
     *  each in sample order: the record side, the tape with the playback head, the playback side. */
    path(c, X, o, m, r, seedIx, DM) {
      this.recordPass(c, X, o, m, r);
      this.tapePass(c, m, r, DM);
      this.playbackPass(c, X, o, m, r, seedIx);
    }

    /** Record side: INPUT and fade, meters, low-frequency lift, up to 4x, electronics and
     *  pre-emphasis; four values a sample into toTape. */
    recordPass(c, X, o, m, r) {
      const s = c.num;
      const ev = this.ev;
      const pe = this.pe, lu = this.lu;
      const x = c.x, bx = c.bx;
      const vuK = this.vuK;
      const out = this.toTape;
      const dgi = (r.gi1 - r.gi0) / m, dhsc = (r.hsc1 - r.hsc0) / m, dfd = (r.fd1 - r.fd0) / m;
      let gi = r.gi0, hsc = r.hsc0, fd = r.fd0;
      for (let n = 0; n < m; n++) {
        gi += dgi;
        hsc += dhsc;
        fd += dfd;
        let v = X[o + n] * gi * fd;
        const mv = Math.abs(v * hsc);
        s[VU] += (mv - s[VU]) * vuK;
        if (mv > s[PEAK]) s[PEAK] = mv;
        v = one(lu, s, LIFT, v); // record low-frequency lift
        // up to 4x
        const i = (c.i + n) & 0xffff;
        const j = (c.j + 2 * n) & 0xffff;
        x[i & 127] = v;
        let a = 0;
        for (let t = 0; t < 36; t++) a += HB[t] * (x[(i - 36 - t) & 127] + x[(i - 35 + t) & 127]);
        bx[j & 63] = x[(i - 36) & 127];
        bx[(j + 1) & 63] = 2 * a;
        let u1 = 0;
        let u3 = 0;
        for (let t = 0; t < 8; t++) {
          u1 += HB2[t] * (bx[(j - 8 - t) & 63] + bx[(j - 7 + t) & 63]);
          u3 += HB2[t] * (bx[(j - 7 - t) & 63] + bx[(j - 6 + t) & 63]);
        }
        const k = 4 * n;
        out[k] = bx[(j - 8) & 63];
        out[k + 1] = 2 * u1;
        out[k + 2] = bx[(j - 7) & 63];
        out[k + 3] = 2 * u3;
        for (let ph = 0; ph < 4; ph++) {
          let h = out[k + ph] * hsc;
          if (ev !== 0) h = h - (ev * h * h) / (1 + Math.abs(h));
          out[k + ph] = one(pe, s, PRE, h);
        }
      }
    }

    /** The tape (at 8x when deep), the tape buffer, the playback head where the transport has it,
     *  print-through; four values a sample from toTape into played. */
    tapePass(c, m, r, DM) {
      const s = c.num;
      const T = this.T;
      const deep = this.deep;
      const st8 = c.st8;
      const tp = c.tape;
      const tmask = this.tmask, tsize = this.tsize;
      const dmax = this.dmax;
      const dbase = this.dbase;
      const g0m = this.cf.g0;
      const SP = this.SP, SO = this.SO, XF = this.XF;
      const oA = this.oA;
      const ptOn = this.pt > 0;
      const pt = this.pt;
      const ptA = this.ptA, ptB = this.ptB;
      const ptN = this.ptBase + dbase;
      const from = this.toTape, played = this.played;
      const dhsc = (r.hsc1 - r.hsc0) / m, dba = (r.ba1 - r.ba0) / m;
      let hsc = r.hsc0, ba = r.ba0;
      let since = this.since;
      let tw = this.tw;
      for (let n = 0; n < m; n++) {
        hsc += dhsc;
        ba += dba;
        s[BIAS] = ba;
        const mo = 1 / (g0m * hsc);
        const dm0 = DM[n];
        const dmStep = (DM[n + 1] - dm0) * 0.25 + 1 - SP[n];
        const base = dbase + dm0 + SO[n];
        for (let ph = 0; ph < 4; ph++) {
          const h = from[4 * n + ph];
          let out;
          if (deep) {
            st8.feed(h);
            s[IN] = st8.a0;
            M.tape(s, T);
            const o0 = s[OUT];
            s[IN] = st8.a1;
            M.tape(s, T);
            out = st8.take(o0, s[OUT]);
          } else {
            s[IN] = h;
            M.tape(s, T);
            out = s[OUT];
          }
          tp[tw] = out * mo;
          // playback head
          let d = base + dmStep * (ph + 1);
          d = d < 1 ? 1 : d > dmax ? dmax : d;
          let z = Math.floor(d) + 3 < since ? hermite(tp, tmask, tw, d) : 0;
          if (XF[n] < 1) {
            const d2 = Math.min(d + oA, dmax);
            const z2 = Math.floor(d2) + 4 < since ? hermite(tp, tmask, tw, d2) : 0;
            z = z * XF[n] + (1 - XF[n]) * z2;
          }
          z *= SP[n];
          if (since < tsize) since++;
          if (ptOn) {
            const p = ptN + 1 < since ? tp[(tw - ptN) & tmask] : 0;
            s[PT1] += ptA * (p - s[PT1]);
            s[PT2] += ptB * (s[PT1] - s[PT2]);
            z += pt * (s[PT1] - s[PT2]);
          }
          played[4 * n + ph] = z;
          tw = (tw + 1) & tmask;
        }
      }
    }

    /** Playback side: de-emphasis, down to 1x, low cut, dropouts, hiss, the head, fade; from played
     *  into the chunk's output. */
    playbackPass(c, X, o, m, r, seedIx) {
      const s = c.num;
      const de = this.de, ld = this.ld, hsh = this.hsh;
      const D = this.head;
      const pk = D.pk, dip = D.dip, hpf = D.hp, tl = D.tilt, taps = D.taps;
      const SP = this.SP, DG = this.DG;
      const bw = c.bw, w = c.w, hist = c.hist;
      const played = this.played;
      let seed = this.seed[seedIx];
      const hissOn = r.hz0 > 0 || r.hz1 > 0;
      const dfd = (r.fd1 - r.fd0) / m, dhz = (r.hz1 - r.hz0) / m;
      let fd = r.fd0, hz = r.hz0;
      let hp = this.hp;
      let ew = 0;
      for (let n = 0; n < m; n++) {
        fd += dfd;
        hz += dhz;
        const i = c.i;
        const j = c.j;
        for (let ph = 0; ph < 4; ph++) bw[(2 * j + ph) & 127] = one(de, s, DE, played[4 * n + ph]);
        // down to 1x
        for (let hh = 0; hh < 2; hh++) {
          const c2 = 2 * (j + hh - 8);
          let acc = 0.5 * bw[c2 & 127];
          for (let t = 0; t < 8; t++) acc += HB2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
          w[(2 * i + hh) & 255] = acc;
        }
        const cc = 2 * (i - 36);
        let y = 0.5 * w[cc & 255];
        for (let t = 0; t < 36; t++) y += HB[t] * (w[(cc - 2 * t - 1) & 255] + w[(cc + 2 * t + 1) & 255]);
        c.i = (i + 1) & 0xffff;
        c.j = (j + 2) & 0xffff;
        y = one(ld, s, CUT, y); // playback low-frequency cut
        ew += y * y;
        y *= DG[n];
        if (hissOn) {
          seed = lcg(seed);
          const u = seed * U;
          y += one(hsh, s, HSH, u) * hz * SP[n];
        }
        // head: bump, dip, low cut, tilt, losses
        y = one(tl, s, TILT, two(hpf, s, HPF, two(dip, s, DIP, two(pk, s, PK, y))));
        hist[hp] = y;
        hist[hp + 64] = y;
        const cix = hp + 64 - M.HC;
        let f = taps[M.HC] * hist[cix];
        for (let k = 1; k <= M.HC; k++) f += taps[M.HC + k] * (hist[cix - k] + hist[cix + k]);
        hp = (hp + 1) & 63;
        X[o + n] = f * fd;
      }
      this.seed[seedIx] = seed;
      this.ew += ew;
    }

    crosstalkAndHum(L, R, o, m, xt0, xt1, hm0, hm1) {
      const cl = this.ch[0].num;
      const cr = this.ch[1].num;
      if (xt0 > 0 || xt1 > 0) {
        const a = this.xa;
        const dx = (xt1 - xt0) / m;
        let g = xt0;
        let xl = cl[XLP];
        let xr = cr[XLP];
        for (let i = o; i < o + m; i++) {
          g += dx;
          const l = L[i];
          const r = R[i];
          xl += a * (l - xl);
          xr += a * (r - xr);
          L[i] = l + g * (0.3 * r + 0.7 * xr);
          R[i] = r + g * (0.3 * l + 0.7 * xl);
        }
        cl[XLP] = xl;
        cr[XLP] = xr;
      } else {
        cl[XLP] = 0;
        cr[XLP] = 0;
      }
      const os = this.osc;
      const hc = this.stp[6];
      const hs = this.stp[7];
      const on = hm0 > 0 || hm1 > 0;
      const dh = (hm1 - hm0) / m;
      let g = hm0;
      let c = os[6];
      let s = os[7];
      for (let i = o; i < o + m; i++) {
        const c1 = c * hc - s * hs;
        s = s * hc + c * hs;
        c = c1;
        g += dh;
        if (on) {
          const s2 = 2 * s * c;
          const s3 = s * (c * c - s * s) + c * s2;
          const hum = g * (s + 0.4 * s2 + 0.2 * s3);
          L[i] += hum;
          R[i] += hum;
        }
      }
      const r = 1.5 - 0.5 * (c * c + s * s);
      os[6] = c * r;
      os[7] = s * r;
    }

    /** Auto gain over the block, the output ramp and the cleaning of the output; true when bad. */
    autoGain(L, R, n) {
      const fs = this.sr;
      const dryL = this.dryL;
      const dryR = this.dryR;
      let ein = 0;
      for (let i = 0; i < n; i++) ein += dryL[i] * dryL[i] + dryR[i] * dryR[i];
      if (this.spd === 1) {
        const a = 1 - Math.exp(-n / (0.4 * fs));
        this.msIn += a * (ein / (2 * n) - this.msIn);
        this.msWet += a * (this.ew / (2 * n) - this.msWet);
        if (quiet(this.msIn)) this.msIn = 0;
        if (quiet(this.msWet)) this.msWet = 0;
      }
      this.ew = 0;
      const k = 1 - Math.exp(-n / (0.1 * fs));
      if (this.msIn > 1e-9 && this.msWet > 1e-12) {
        let r = Math.sqrt(this.msIn / this.msWet) * this.gi;
        this.sq = r > 1 ? 20 * Math.log10(r) : 0;
        r = r < 0.5 ? 0.5 : r > 16 ? 16 : r;
        this.dyn += (r - this.dyn) * k;
      } else this.sq = 0;
      const wanted = this.v.auto ? this.dyn / this.gi : 1;
      let g1 = this.ag + (wanted - this.ag) * k;
      if (!this.primed2) g1 = wanted;
      this.primed2 = this.primed;
      const g0 = this.ag;
      let bad = false;
      for (let i = 0; i < n; i++) {
        const g = g0 + ((g1 - g0) * (i + 1)) / n;
        let l = L[i] * g;
        let r = R[i] * g;
        if (!(l > -1e6 && l < 1e6 && r > -1e6 && r < 1e6)) {
          l = 0;
          r = 0;
          bad = true;
        }
        if (l > -1e-15 && l < 1e-15) l = 0;
        if (r > -1e-15 && r < 1e-15) r = 0;
        L[i] = l;
        R[i] = r;
      }
      this.ag = g1;
      this.rn += n;
      return bad;
    }

    safety(bad) {
      // each value on its own within bounds (a NaN is not): a sum could let two huge ones cancel
      let sound = !bad;
      const within = (...values) => {
        for (const v of values) sound = sound && Math.abs(v) < 1e12;
      };
      within(this.gi, this.hsc, this.ba, this.hz, this.hm, this.xt, this.pt, this.ag, this.dyn, this.spd, this.so);
      within(this.msIn, this.msWet, this.wv, this.fv, ...this.osc, this.a1, this.a2, this.b1, this.b2);
      if (quiet(this.sc1) || !Number.isFinite(this.sc1)) this.sc1 = 0;
      if (quiet(this.sc2) || !Number.isFinite(this.sc2)) this.sc2 = 0;
      within(this.sc1, this.sc2, this.aw, this.af, this.af2, this.ad, this.asc);
      for (const c of this.ch) {
        const s = c.num;
        B.flush(s, 0, BIAS);
        B.flush(s, IN, NS);
        within(...s);
      }
      if (sound) return;
      this.reset();
      for (const c of this.ch) {
        c.num.fill(0);
        c.st8.h8 = 0;
        M.setTape(c.num, this.cf.mi);
      }
      this.ag = this.dyn = 1;
      this.osc.set([1, 0, 1, 0, 1, 0, 1, 0]);
      this.spd = this.v.stop ? 0 : 1;
      this.primed = this.primed2 = false;
    }

    /** The live data, built when the frame reports. */
    report(msg) {
      if (!this.primed) return;
      const l = this.ch[0].num;
      const r = this.ch[1].num;
      const h = this.cf.href / Math.max(this.spd, 0.001);
      const PEAK_OF_SINE = 1.5707963; // a sine's peak over its mean magnitude
      msg.vuL = 20 * Math.log10((l[VU] * PEAK_OF_SINE) / h + 1e-6);
      msg.vuR = 20 * Math.log10((r[VU] * PEAK_OF_SINE) / h + 1e-6);
      msg.pkT = 20 * Math.log10(Math.max(l[PEAK], r[PEAK]) / h + 1e-6);
      l[PEAK] = 0;
      r[PEAK] = 0;
      msg.sq = this.sq;
      msg.ag = 20 * Math.log10(Math.max(this.ag, 1e-6));
      if (this.skip || this.rn === 0) {
        msg.wf = 0;
        msg.wfR = 0;
        this.skip = false;
      } else {
        msg.wf = (-(this.slowL - this.prevL) / (4 * this.rn)) * 100 * this.spd;
        msg.wfR = (-(this.slowR - this.prevR) / (4 * this.rn)) * 100 * this.spd;
      }
      this.prevL = this.slowL;
      this.prevR = this.slowR;
      this.rn = 0;
      msg.sp = this.spd;
      msg.pos = this.pos;
      msg.drop = this.dgNow < 1 ? -20 * Math.log10(Math.max(this.dgNow, 1e-4)) : 0;
      msg.hiss = this.hz > 0 ? 20 * Math.log10(this.hz * this.hissRms) : -120;
    }
  }

  registerProcessor('verdel-tape', TapeProcessor);
}
