// The Abacor chart page. Every calculation and every tool lives on the server;
// this page owns the view (which bars, which scales), lays out the panes,
// sends views and mouse positions, and paints the draw records it gets back.
// Input changes the view at once and the page repaints from what it has; at
// most one render is in flight, and input meanwhile folds into the next one.
"use strict";

// ---- Constants ---------------------------------------------------------------

const AXIS_RIGHT = 72, AXIS_BOTTOM = 22, LEFT = 6, TOP = 6, GAP = 8;
const MIN_BARS = 10, DEFAULT_BARS = 150, DEFAULT_BLANK = 8;
const ZOOM_PER_NOTCH = 1.15, NOTCH = 120;   // one wheel notch zooms by 15%
const PICK_PIXELS = 40;                      // the magnet's reach
const HISTORY_LIMIT = 100;
const SAVE_DELAY_MS = 400, COMPILE_DELAY_MS = 250, HEARTBEAT_MS = 60000;
const WORKSPACE_KEY = "abacor-workspace";
const WORKSPACE_VERSION = 1;
// Dash patterns of the draw records' line styles 0 to 5.
const DASHES = [[], [], [6, 4], [2, 3], [8, 3, 2, 3], [8, 3, 2, 3, 2, 3]];
// Palette ids of the rise and fall colours (swapped by "Green rises").
const PALETTE_RISE = 7, PALETTE_FALL = 8;
const RISE_RED = "#ff3b3b", FALL_GREEN = "#19c37d";
const DEFAULT_PANES = [
  { formula: "MA5:MA(CLOSE,5);\nMA20:MA(CLOSE,N);", paramsText: "N=20", title: "" },
  { formula: "VOL,VOLSTICK;\nMAVOL:MA(VOL,10);", paramsText: "", title: "Volume" },
];
const NEW_PANE = { formula: "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);\nDEA:EMA(DIF,9);\nMACD:2*(DIF-DEA),COLORSTICK;",
                   paramsText: "", title: "MACD" };
const TEXT_MARKER = 1000;
// A backtest shows an equity pane of this share of the chart's height below the panes.
const EQUITY_SHARE = 0.24, EQUITY_MIN = 80;
const ENTRY_COLOUR = "#ffb43f", EXIT_COLOUR = "#5fb4ff", HINDSIGHT_COLOUR = "#d25fff", HOLD_COLOUR = "#8a939c";
// Outputs that name a pane's signals, any case: the backtester finds them by these names.
const SIGNAL_PAIRS = [["BUY", "SELL"], ["ENTERLONG", "EXITLONG"]];
// The statistics the backtest panel lists, in order.
const BACKTEST_STATS = ["final_equity", "total_return", "annual_return", "buy_hold_return", "max_drawdown",
  "max_drawdown_peak", "max_drawdown_trough", "max_drawdown_recovery", "longest_drawdown_days", "sharpe", "sortino",
  "trades", "win_rate", "avg_win", "avg_loss", "profit_factor", "exposure", "costs"];

const state = {
  session: null, bars: null, catalogue: [], groups: [], indicators: [],
  view: { first: 0, last: 0 },   // bar slots shown; last may pass the last bar (blank slots)
  scales: [],         // per pane {auto, min, max, log}
  panes: [],          // per pane {formula, paramsText, params, title, error, editor, timer}
  result: null,       // the last render answer
  layout: [],         // per pane {left, top, width, height}
  placing: null,      // {type, id (once the first point is placed), pane}
  selected: null,     // id of the selected tool
  drag: null,         // {kind: "scroll" | "tool" | "scale" | "pending", ...}
  mouse: null,        // {x, y}
  magnet: false, theme: "dark", riseGreen: false,
  busy: 0, started: false,
  rendering: false, renderWanted: false, renders: 0,
  history: [], future: [], restoring: false,
  serverWorkspace: false,
  lastSaved: null,
  drawn: [],          // what the last paint drew, per pane (for tests)
  backtest: null,     // the backtest shown: {pane, options, data (the server's answer), peak (running peak)}
  equityPlot: null,   // where its equity pane lies
  drawnBacktest: null, // what the last paint drew of it (for tests)
};

const canvas = document.getElementById("chart");
const ctx = canvas.getContext("2d");
const $ = (id) => document.getElementById(id);

// ---- Requests ----------------------------------------------------------------

async function fetchJson(method, path, body) {
  const init = { method, headers: { "Content-Type": "application/json" }, credentials: "same-origin" };
  if (body !== undefined) init.body = JSON.stringify(body);
  else if (method === "POST" || method === "PUT" || method === "PATCH") init.body = "{}";
  const res = await fetch(path, init);
  let data = {};
  try { data = await res.json(); } catch (e) { data = { error: `${res.status} ${res.statusText}` }; }
  return { status: res.status, data };
}

// A request; when the server no longer knows the session (it expired or the server restarted),
// a new one is made from what the page shows and the request is sent again.
async function api(method, path, body) {
  state.busy++;
  try {
    let reply = await fetchJson(method, path, body);
    if (reply.status === 404 && /^no session/.test(reply.data.error || "") && state.started &&
        path.startsWith("/api/sessions/")) {
      const old = state.session;
      await reviveSession();
      reply = await fetchJson(method, path.replace(old, state.session), body);
    }
    return reply;
  } finally {
    state.busy--;
  }
}

function sessionPath(rest) { return "/api/sessions/" + state.session + rest; }

function setStatus(text) { $("status").textContent = text; }

async function newSession() {
  const { status, data } = await fetchJson("POST", "/api/sessions", {});
  if (status !== 200) throw new Error(data.error);
  state.session = data.session;
}

// ---- The view ------------------------------------------------------------------

function barCount() { return state.bars ? state.bars.count : 0; }
function span() { return state.view.last - state.view.first + 1; }
function maxBlank(n) { return Math.min(500, Math.max(DEFAULT_BLANK, Math.floor(n / 2))); }

// Keeps the view within the bars: at least MIN_BARS, at most every bar plus the blank slots.
function clampView(first, count) {
  const n = barCount();
  count = Math.max(MIN_BARS, Math.min(n + maxBlank(n), Math.round(count)));
  first = Math.round(first);
  first = Math.max(0, Math.min(first, n - 1 + maxBlank(count) - (count - 1)));
  first = Math.max(0, Math.min(first, n - 1));
  return { first, last: first + count - 1 };
}

function setView(first, count) {
  const v = clampView(first, count);
  if (v.first === state.view.first && v.last === state.view.last) return false;
  state.view = v;
  viewChanged();
  return true;
}

function viewChanged() {
  paint();
  requestRender();
  scheduleSave();
}

function scroll(bars) { return setView(state.view.first + bars, span()); }

// Zooms by a factor around a bar position (the one under the mouse, or the last bar shown).
function zoom(factor, anchor) {
  const count = span();
  const next = Math.max(MIN_BARS, Math.min(barCount() + maxBlank(barCount()), count * factor));
  if (anchor === undefined) anchor = state.view.last;
  const ratio = (anchor - state.view.first) / count;
  return setView(anchor - ratio * next, next);
}

// ---- Layout and scales -----------------------------------------------------------

function layoutPanes() {
  const area = canvas.parentElement;
  canvas.width = Math.max(200, area.clientWidth);
  canvas.height = Math.max(150, area.clientHeight);
  const n = state.panes.length;
  const equity = state.backtest ? Math.max(EQUITY_MIN, Math.floor((canvas.height - TOP - AXIS_BOTTOM) * EQUITY_SHARE)) : 0;
  const usable = canvas.height - TOP - AXIS_BOTTOM - GAP * Math.max(0, n - 1) - (equity ? equity + GAP : 0);
  const other = n > 1 ? Math.max(60, Math.floor(usable * 0.42 / (n - 1))) : 0;
  const price = n > 1 ? usable - other * (n - 1) : usable;
  let top = TOP;
  state.layout = state.panes.map((_, i) => {
    const h = Math.max(30, i === 0 ? price : other);
    const r = { left: LEFT, top, width: canvas.width - LEFT - AXIS_RIGHT, height: h };
    top += h + GAP;
    return r;
  });
  state.equityPlot = equity ? { left: LEFT, top, width: canvas.width - LEFT - AXIS_RIGHT, height: equity } : null;
}

function scaleOf(i) {
  if (!state.scales[i]) state.scales[i] = { auto: true, min: 0, max: 1, log: false };
  return state.scales[i];
}

// The margin PaneGeometry adds: 5% of the span either side (of the log span on a log scale).
function padRange(lo, hi, log) {
  if (!Number.isFinite(lo) || !Number.isFinite(hi) || lo > hi) { lo = 0; hi = 1; }
  if (log && lo > 0) {
    const a = Math.log10(lo), b = Math.log10(hi), s = b - a, p = s > 0 ? s * 0.05 : 0.01;
    return { min: Math.pow(10, a - p), max: Math.pow(10, b + p) };
  }
  const s = hi - lo, p = s > 0 ? s * 0.05 : Math.max(Math.abs(hi) * 0.05, 1);
  return { min: lo - p, max: hi + p };
}

// A pane's value range over the bars in view, from the per-bar ranges of the last answer.
function fittedRange(i) {
  const r = state.result, pane = r && r.panes[i];
  if (!pane || !pane.lo) return null;
  let lo = Infinity, hi = -Infinity;
  const last = Math.min(state.view.last, barCount() - 1);
  for (let b = Math.max(state.view.first, r.from); b <= Math.min(last, r.to); b++) {
    const a = pane.lo[b - r.from], z = pane.hi[b - r.from];
    if (a !== null && a < lo) lo = a;
    if (z !== null && z > hi) hi = z;
  }
  return lo <= hi ? { lo, hi } : null;
}

// The value range a pane is drawn with: its own when the user set one, else fitted to the view.
function paneRange(i) {
  const s = scaleOf(i);
  if (!s.auto) return { min: s.min, max: s.max, log: s.log && s.min > 0 };
  const fit = fittedRange(i);
  const pane = state.result && state.result.panes[i];
  if (!fit) return pane ? { min: pane.min, max: pane.max, log: pane.log } : null;
  const log = s.log && fit.lo > 0;
  return Object.assign(padRange(fit.lo, fit.hi, log), { log });
}

// What the server needs to map pixels as this page does.
function viewJson() {
  const p = state.layout[0] || { left: LEFT, top: TOP, width: 600, height: 300 };
  const panes = state.layout.map((r, i) => {
    const range = paneRange(i);
    const entry = { top: r.top, height: r.height, log: scaleOf(i).log };
    if (range) { entry.min = range.min; entry.max = range.max; entry.log = range.log; }
    return entry;
  });
  return { first: state.view.first, last: state.view.last, margin: Math.min(2000, span()),
           plot: { left: p.left, top: p.top, width: p.width, height: p.height }, panes };
}

function mapper(plot, range) {
  const first = state.view.first, bw = plot.width / span();
  const { min, max, log } = range;
  const lmin = log ? Math.log10(min) : 0, lmax = log ? Math.log10(max) : 0;
  const yOf = log ? (v) => (v > 0 ? plot.top + (lmax - Math.log10(v)) / (lmax - lmin) * plot.height : NaN)
                  : (v) => plot.top + (max - v) / (max - min || 1) * plot.height;
  const valueOf = log ? (y) => Math.pow(10, lmax - (y - plot.top) / plot.height * (lmax - lmin))
                      : (y) => max - (y - plot.top) / plot.height * (max - min || 1);
  return {
    bw, plot, min, max, log,
    x: (bar) => plot.left + (bar - first + 0.5) * bw,
    y: yOf,
    bar: (x) => (x - plot.left) / bw - 0.5 + first,
    value: valueOf,
  };
}

function paneAt(y) {
  return state.layout.findIndex((r) => y >= r.top && y <= r.top + r.height);
}

function inPriceAxis(p) {
  const i = paneAt(p.y);
  return i >= 0 && p.x > state.layout[i].left + state.layout[i].width ? i : -1;
}

// ---- Colours and numbers ---------------------------------------------------------

function themeColour(name) { return getComputedStyle(document.documentElement).getPropertyValue(name).trim(); }

let THEME = {};
function readTheme() {
  THEME = {};
  for (const k of ["--bg", "--text", "--muted", "--frame", "--grid", "--accent", "--accent-bg", "--legend"])
    THEME[k.slice(2)] = themeColour(k);
}

function rgbOf(hex) {
  const v = parseInt(hex.slice(1, 7), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

// A record colour as CSS; on the light page very light colours are darkened so lines stay visible.
function css(colour, fillAlpha) {
  if (!colour) return null;
  let hex = colour.css;
  if (state.riseGreen && colour.palette === PALETTE_RISE) hex = FALL_GREEN;
  else if (state.riseGreen && colour.palette === PALETTE_FALL) hex = RISE_RED;
  const a = fillAlpha && colour.palette ? 0.35 : colour.alpha;
  if (a <= 0) return null;
  let [r, g, b] = rgbOf(hex);
  if (state.theme === "light" && 0.299 * r + 0.587 * g + 0.114 * b > 190) {
    r = Math.round(r * 0.3); g = Math.round(g * 0.3); b = Math.round(b * 0.3);
  }
  return `rgba(${r},${g},${b},${a})`;
}

function niceStep(span, count) {
  const raw = span / Math.max(1, count), p = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const k of [1, 2, 5, 10]) if (k * p >= raw) return k * p;
  return 10 * p;
}

// Large numbers in thousands, millions or billions; others to the decimals the step needs.
function formatNumber(v, step) {
  if (v === null || v === undefined || !Number.isFinite(v)) return "-";
  const a = Math.max(Math.abs(v), Math.abs(step || 0));
  for (const [unit, size] of [["B", 1e9], ["M", 1e6], ["K", 1e4]]) {
    if (a >= size) {
      const scale = size === 1e4 ? 1e3 : size;
      const s = step ? step / scale : Math.abs(v) / scale / 1000;
      const d = s >= 1 ? 0 : Math.min(2, Math.ceil(-Math.log10(s) - 1e-9));
      return (v / scale).toFixed(Math.max(0, d)) + (size === 1e4 ? "K" : unit);
    }
  }
  if (!step) return formatValue(v, -1);
  const d = step >= 1 ? 0 : Math.min(6, Math.ceil(-Math.log10(step) - 1e-9));
  return v.toFixed(d);
}

// The price pane shows prices to their tick (0.01); other panes to four significant digits.
function formatValue(v, pane) {
  if (!Number.isFinite(v)) return "-";
  if (pane === 0 && Math.abs(v) < 1e4) return v.toFixed(2);
  if (Math.abs(v) >= 1e4) return formatNumber(v);
  const digits = v === 0 ? 0 : Math.max(0, Math.min(4, 3 - Math.floor(Math.log10(Math.abs(v)))));
  return v.toFixed(digits);
}

// ---- Painting the draw records ----------------------------------------------------

function stroke(rec) {
  const c = css(rec.line, false);
  if (!c) return false;
  ctx.strokeStyle = c;
  ctx.lineWidth = rec.width > 0 ? rec.width : 1;
  ctx.setLineDash(DASHES[rec.style] || []);
  return true;
}

function px(m, p) {
  if (!p || p[0] === null || p[1] === null) return null;
  const x = m.x(p[0]), y = m.y(p[1]);
  return Number.isFinite(x) && Number.isFinite(y) ? [x, y] : null;
}

function beyond(a, b, plot) {
  const dx = b[0] - a[0], dy = b[1] - a[1], len = Math.hypot(dx, dy);
  if (len <= 0) return b;
  const reach = 2 * (plot.width + plot.height);
  return [b[0] + dx / len * reach, b[1] + dy / len * reach];
}

function drawCurve(m, rec, line, log) {
  const pts = line.points.map((p) => px(m, p)).filter((p) => p);
  if (!pts.length) return;
  if (pts.length === 1) pts.push([pts[0][0] + 0.5, pts[0][1]]);
  if (line.extendStart) pts[0] = beyond(pts[1], pts[0], m.plot);
  if (line.extendEnd) pts[pts.length - 1] = beyond(pts[pts.length - 2], pts[pts.length - 1], m.plot);
  ctx.beginPath();
  pts.forEach((p, i) => (i ? ctx.lineTo(p[0], p[1]) : ctx.moveTo(p[0], p[1])));
  if (rec.fill) {
    ctx.closePath();
    const f = css(rec.fillColor, true);
    if (f) { ctx.fillStyle = f; ctx.fill(); }
  }
  if (stroke(rec)) ctx.stroke();
  log.curves.push({ color: rec.line ? css(rec.line, false) : null, points: pts });
}

function drawBezier(m, rec, points) {
  const p = points.map((q) => px(m, q));
  if (p.length < 3 || p.some((q) => !q)) return;
  ctx.beginPath();
  ctx.moveTo(p[0][0], p[0][1]);
  if (p.length === 4) ctx.bezierCurveTo(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
  else for (let i = 1; i + 1 < p.length; i += 2) ctx.quadraticCurveTo(p[i][0], p[i][1], p[i + 1][0], p[i + 1][1]);
  const f = rec.fill ? css(rec.fillColor, true) : null;
  if (f) { ctx.fillStyle = f; ctx.fill(); }
  if (stroke(rec)) ctx.stroke();
}

function drawRectangle(m, rec, corners) {
  const a = px(m, corners[0]), b = px(m, corners[1]);
  if (!a || !b) return;
  const x = Math.min(a[0], b[0]), y = Math.min(a[1], b[1]);
  const w = Math.abs(b[0] - a[0]), h = Math.max(Math.abs(b[1] - a[1]), 0.8);
  const f = rec.fill ? css(rec.fillColor, true) : null;
  if (f) { ctx.fillStyle = f; ctx.fillRect(x, y, w, h); }
  if ((rec.width > 0 || !rec.fill) && stroke(rec)) ctx.strokeRect(x, y, w, h);
}

function drawEllipse(m, rec, points) {
  if (points.length !== 2 && points.length !== 3) return;
  const a = px(m, points[0]), b = px(m, points[1]);
  if (!a || !b) return;
  const cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
  const rx = Math.hypot(b[0] - a[0], b[1] - a[1]) / 2;
  let ry = rx;
  if (points.length === 3) {
    const c = px(m, points[2]);
    if (!c) return;
    ry = Math.abs(c[1] - cy);
  }
  ctx.beginPath();
  ctx.ellipse(cx, cy, Math.max(rx, 0.1), Math.max(ry, 0.1), 0, 0, 2 * Math.PI);
  const f = rec.fill ? css(rec.fillColor, true) : null;
  if (f) { ctx.fillStyle = f; ctx.fill(); }
  if ((rec.width > 0 || !rec.fill) && stroke(rec)) ctx.stroke();
}

// A cross's size is in bars, like the marks of formula drawings.
function drawCross(m, rec, item) {
  const c = px(m, item.at);
  if (!c || !(item.size > 0) || !stroke(rec)) return;
  const h = Math.max(2, item.size * m.bw / 2);
  ctx.beginPath();
  ctx.moveTo(c[0] - h, c[1] - h); ctx.lineTo(c[0] + h, c[1] + h);
  ctx.moveTo(c[0] - h, c[1] + h); ctx.lineTo(c[0] + h, c[1] - h);
  ctx.stroke();
}

// Alignment bits: 0x01 starts beside the point, 0x02 centres on it; 0x20 above, 0x08 below.
function drawText(m, rec, item, log) {
  const p = px(m, item.at);
  if (!p || !item.text) return;
  const colour = css(rec.color, false) || THEME.text;
  const size = rec.fontSize > 0 ? rec.fontSize : 11;
  const a = rec.align;
  if (item.target) {
    const t = px(m, item.target);
    if (t) {
      ctx.setLineDash([]); ctx.lineWidth = 0.6; ctx.strokeStyle = colour;
      ctx.beginPath(); ctx.moveTo(p[0], p[1]); ctx.lineTo(t[0], t[1]); ctx.stroke();
    }
  }
  ctx.font = `${size}px ${rec.fontName ? JSON.stringify(rec.fontName) + "," : ""} "DejaVu Sans", sans-serif`;
  ctx.textAlign = (a & 0x02) ? "center" : "left";
  ctx.textBaseline = "alphabetic";
  const lines = String(item.text).split("\n");
  let x = p[0] + ((a & 0x01) ? 3 : 0);
  let y = p[1] + ((a & 0x20) ? -3 - (lines.length - 1) * (size + 2) : (a & 0x08) ? size + 2 : size * 0.35);
  const back = css(rec.back, false), frame = css(rec.frame, false);
  const w = rec.boxWidth > 0 ? rec.boxWidth : Math.max(...lines.map((l) => ctx.measureText(l).width)) + 6;
  const h = lines.length * (size + 2) + 2;
  // A text whose point is in the pane is moved, whole, inside it.
  const plot = m.plot;
  if (p[0] >= plot.left && p[0] <= plot.left + plot.width && p[1] >= plot.top && p[1] <= plot.top + plot.height) {
    const left = ctx.textAlign === "center" ? x - w / 2 : x - 3;
    x += Math.max(plot.left + 2 - left, Math.min(0, plot.left + plot.width - 2 - (left + w)));
    y += Math.max(plot.top + 2 - (y - size), Math.min(0, plot.top + plot.height - 2 - (y - size + h)));
  }
  if (back || frame) {
    const bx = ctx.textAlign === "center" ? x - w / 2 : x - 3;
    if (back) { ctx.fillStyle = back; ctx.fillRect(bx, y - size, w, h); }
    if (frame) { ctx.setLineDash([]); ctx.lineWidth = 1; ctx.strokeStyle = frame; ctx.strokeRect(bx, y - size, w, h); }
  }
  ctx.fillStyle = colour;
  for (const line of lines) { ctx.fillText(line, x, y); y += size + 2; }
  log.texts.push(item.text);
}

// Icon 1 is an up arrow (buy), 2 a down arrow (sell); others a numbered disc.
function drawIcon(m, item) {
  const p = px(m, item.at);
  if (!p) return;
  ctx.setLineDash([]);
  if (item.value === 1 || item.value === 2) {
    const s = item.value === 1 ? 1 : -1;
    const up = state.riseGreen ? FALL_GREEN : RISE_RED, down = state.riseGreen ? RISE_RED : FALL_GREEN;
    ctx.fillStyle = item.value === 1 ? up : down;
    ctx.beginPath();
    ctx.moveTo(p[0], p[1] - 7 * s); ctx.lineTo(p[0] - 5, p[1] + 3 * s); ctx.lineTo(p[0] + 5, p[1] + 3 * s);
    ctx.closePath(); ctx.fill();
    return;
  }
  ctx.fillStyle = THEME.accent;
  ctx.beginPath(); ctx.arc(p[0], p[1], 6, 0, 2 * Math.PI); ctx.fill();
  ctx.fillStyle = THEME.bg; ctx.font = "8px sans-serif"; ctx.textAlign = "center";
  ctx.fillText(String(item.value), p[0], p[1] + 3);
}

// Paints one drawing item by item in its draw order.
function drawDrawing(m, d, log) {
  const kinds = [null, "curves", "beziers", "rectangles", "ellipses", "crosses", "texts", "icons"];
  for (const [kind, r, i] of d.order) {
    const rec = d[kinds[kind]] && d[kinds[kind]][r];
    const item = rec && rec.items[i];
    if (!item) continue;
    switch (kind) {
      case 1: drawCurve(m, rec, item, log); break;
      case 2: drawBezier(m, rec, item); break;
      case 3: drawRectangle(m, rec, item); break;
      case 4: drawEllipse(m, rec, item); break;
      case 5: drawCross(m, rec, item); break;
      case 6: drawText(m, rec, item, log); break;
      case 7: drawIcon(m, item); break;
      default: break;
    }
    log.items++;
    log.kinds[kind] = (log.kinds[kind] || 0) + 1;
  }
}

// ---- Axes, legend, crosshair, last price ---------------------------------------------

function axisTicks(m) {
  const count = Math.max(3, Math.floor(m.plot.height / 40));
  if (m.log) {
    const out = [];
    const step = niceStep(m.max - m.min, count);
    for (let v = Math.ceil(m.min / step) * step; v <= m.max; v += step) out.push({ v, step });
    return out.filter((t, k) => k === 0 || m.y(out[k - 1].v) - m.y(t.v) >= 16);
  }
  const step = niceStep(m.max - m.min, count);
  const out = [];
  for (let v = Math.ceil(m.min / step) * step; v <= m.max + step * 1e-9; v += step) out.push({ v, step });
  return out;
}

function drawValueAxis(m, i) {
  const plot = m.plot;
  ctx.setLineDash([]);
  ctx.strokeStyle = THEME.frame; ctx.lineWidth = 1;
  ctx.strokeRect(plot.left + 0.5, plot.top + 0.5, plot.width, plot.height);
  ctx.font = "10px \"DejaVu Sans\", sans-serif";
  ctx.textAlign = "left";
  for (const { v, step } of axisTicks(m)) {
    const y = Math.round(m.y(v)) + 0.5;
    if (!(y >= plot.top && y <= plot.top + plot.height)) continue;
    ctx.strokeStyle = THEME.grid;
    ctx.beginPath(); ctx.moveTo(plot.left, y); ctx.lineTo(plot.left + plot.width, y); ctx.stroke();
    ctx.fillStyle = THEME.muted;
    ctx.fillText(i === 0 && Math.abs(v) < 1e4 ? v.toFixed(step >= 1 ? 0 : Math.min(4, Math.ceil(-Math.log10(step) - 1e-9)))
                                             : formatNumber(v, step), plot.left + plot.width + 5, y + 4);
  }
}

function drawDateAxis(plot) {
  if (!plot) return;
  const m = mapper(plot, { min: 0, max: 1, log: false });
  const every = Math.max(1, niceStep(span() * 70 / plot.width, 1));
  ctx.font = "10px \"DejaVu Sans\", sans-serif";
  ctx.textAlign = "center";
  const n = barCount();
  for (let b = Math.ceil(state.view.first / every) * every; b <= Math.min(state.view.last, n - 1); b += every) {
    const x = m.x(b);
    if (x < plot.left + 36 || x > plot.left + plot.width - 36) continue;
    ctx.strokeStyle = THEME.frame;
    ctx.beginPath(); ctx.moveTo(x, plot.top + plot.height); ctx.lineTo(x, plot.top + plot.height + 4); ctx.stroke();
    ctx.fillStyle = THEME.muted;
    ctx.fillText(state.bars.date[b], x, plot.top + plot.height + 15);
  }
}

function hoveredBar() {
  if (!state.mouse || !state.layout.length) return null;
  const m = mapper(state.layout[0], { min: 0, max: 1, log: false });
  const b = Math.round(m.bar(state.mouse.x));
  return b >= 0 && b < barCount() && b >= state.view.first && b <= state.view.last ? b : null;
}

function paneTitle(i) {
  const p = state.panes[i];
  if (p && p.title) return p.title;
  return i === 0 ? "Price" : `Pane ${i + 1}`;
}

// Title and outputs with their values at the bar under the mouse (or the last bar shown), on a
// background of its own so that nothing drawn beneath runs through it.
function drawLegend(plot, pane, i, bar, title) {
  const r = state.result;
  const items = [{ text: title || paneTitle(i), colour: THEME.text, bold: true }];
  if (i === 0 && bar !== null) {
    const d = state.bars;
    items.push({ text: `${d.date[bar]}  O ${d.open[bar].toFixed(2)}  H ${d.high[bar].toFixed(2)}  ` +
                       `L ${d.low[bar].toFixed(2)}  C ${d.close[bar].toFixed(2)}  V ${formatValue(d.volume[bar], -1)}`,
                 colour: THEME.muted });
  }
  for (const o of pane.outputs) {
    if (o.hidden || !o.named) continue;
    const k = bar === null ? -1 : bar - r.from;
    const v = k >= 0 && k < o.values.length ? o.values[k] : null;
    items.push({ text: `${o.name} ${formatValue(v, i)}`, colour: css(o.color, false) || THEME.text });
  }
  ctx.font = "11px \"DejaVu Sans\", sans-serif";
  ctx.textAlign = "left";
  const rowHeight = 16, maxWidth = plot.width - 12;
  let x = 0, rows = [[]];
  for (const it of items) {
    ctx.font = `${it.bold ? "bold " : ""}11px "DejaVu Sans", sans-serif`;
    it.width = ctx.measureText(it.text).width;
    if (x > 0 && x + it.width > maxWidth) { rows.push([]); x = 0; }
    rows[rows.length - 1].push(it);
    x += it.width + 12;
  }
  const width = Math.min(maxWidth, Math.max(...rows.map((row) => row.reduce((s, it) => s + it.width + 12, 0)))) + 2;
  const height = rows.length * rowHeight + 4;
  ctx.fillStyle = THEME.legend;
  ctx.fillRect(plot.left + 2, plot.top + 2, width, height);
  rows.forEach((row, k) => {
    let lx = plot.left + 6;
    for (const it of row) {
      ctx.font = `${it.bold ? "bold " : ""}11px "DejaVu Sans", sans-serif`;
      ctx.fillStyle = it.colour;
      ctx.fillText(it.text, lx, plot.top + 15 + k * rowHeight);
      lx += it.width + 12;
    }
  });
  return { left: plot.left + 2, top: plot.top + 2, width, height };
}

function axisLabel(plot, y, text, back, fore) {
  ctx.fillStyle = back;
  ctx.fillRect(plot.left + plot.width + 1, y - 8, AXIS_RIGHT - 2, 16);
  ctx.fillStyle = fore; ctx.textAlign = "left"; ctx.font = "10px \"DejaVu Sans\", sans-serif";
  ctx.fillText(text, plot.left + plot.width + 5, y + 4);
}

// The last close as a dashed line across the price pane and a label on its axis.
function drawLastPrice(m) {
  const n = barCount(), close = state.bars.close[n - 1], prev = n > 1 ? state.bars.close[n - 2] : close;
  const y = m.y(close);
  if (!Number.isFinite(y) || y < m.plot.top || y > m.plot.top + m.plot.height) return null;
  const up = close >= prev;
  const colour = up !== state.riseGreen ? RISE_RED : FALL_GREEN;
  ctx.save();
  ctx.setLineDash([2, 3]); ctx.strokeStyle = colour; ctx.lineWidth = 1;
  ctx.beginPath(); ctx.moveTo(m.plot.left, Math.round(y) + 0.5); ctx.lineTo(m.plot.left + m.plot.width, Math.round(y) + 0.5);
  ctx.stroke();
  ctx.restore();
  axisLabel(m.plot, y, close.toFixed(2), colour, "#ffffff");
  return y;
}

function drawCrosshair(maps) {
  if (!state.mouse || state.drag && state.drag.kind === "scale") return;
  const i = paneAt(state.mouse.y);
  const b = hoveredBar();
  if (i < 0 || b === null || !maps[i]) return;
  const m = maps[i];
  const x = m.x(b);
  const first = state.layout[0], last = state.equityPlot || state.layout[state.layout.length - 1];
  ctx.setLineDash([3, 3]); ctx.strokeStyle = THEME.muted; ctx.lineWidth = 0.8;
  ctx.beginPath();
  ctx.moveTo(x, first.top); ctx.lineTo(x, last.top + last.height);
  ctx.moveTo(m.plot.left, state.mouse.y); ctx.lineTo(m.plot.left + m.plot.width, state.mouse.y);
  ctx.stroke();
  ctx.setLineDash([]);
  axisLabel(m.plot, state.mouse.y, formatValue(m.value(state.mouse.y), i), THEME["accent-bg"], THEME.text);
  const date = state.bars.date[b];
  ctx.fillStyle = THEME["accent-bg"]; ctx.fillRect(x - 40, last.top + last.height + 3, 80, 16);
  ctx.fillStyle = THEME.text; ctx.textAlign = "center";
  ctx.fillText(date, x, last.top + last.height + 15);
}

function drawHotPoints(m, tool) {
  ctx.setLineDash([]);
  for (const p of tool.points) {
    const q = px(m, p);
    if (!q) continue;
    ctx.fillStyle = THEME.bg; ctx.strokeStyle = THEME.accent; ctx.lineWidth = 1.5;
    ctx.fillRect(q[0] - 4, q[1] - 4, 8, 8); ctx.strokeRect(q[0] - 4, q[1] - 4, 8, 8);
  }
}

function paint() {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = THEME.bg;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  state.drawn = [];
  const r = state.result;
  if (!r || !state.bars) return;
  const bar = hoveredBar() !== null ? hoveredBar() : Math.min(state.view.last, barCount() - 1);
  const maps = [];
  state.layout.forEach((plot, i) => {
    const pane = r.panes[i];
    const range = paneRange(i);
    if (!pane || !range) return;
    const m = mapper(plot, range);
    maps[i] = m;
    const log = { pane: i, items: 0, kinds: {}, curves: [], texts: [], tools: [], range };
    drawValueAxis(m, i);
    ctx.save();
    ctx.beginPath(); ctx.rect(plot.left, plot.top, plot.width, plot.height); ctx.clip();
    for (const d of pane.drawings) drawDrawing(m, d, log);
    for (const tool of r.tools) {
      if (tool.pane !== i || tool.hidden) continue;
      const tlog = { items: 0, kinds: {}, curves: [], texts: [] };
      for (const d of tool.drawings) drawDrawing(m, d, tlog);
      if (tool.id === state.selected || (state.placing && tool.id === state.placing.id)) drawHotPoints(m, tool);
      log.tools.push({ id: tool.id, items: tlog.items, kinds: tlog.kinds });
    }
    if (i === 0 && state.backtest) log.tradeMarks = drawTradeMarks(m);
    ctx.restore();
    if (i === 0) log.lastPriceY = drawLastPrice(m);
    log.legend = drawLegend(plot, pane, i, bar);
    state.drawn.push(log);
  });
  state.drawnBacktest = state.backtest && state.equityPlot ? drawEquityPane(state.equityPlot, bar) : null;
  drawDateAxis(state.equityPlot || state.layout[state.layout.length - 1]);
  drawCrosshair(maps);
}

// ---- The backtest: trades on the price pane, the equity pane, the statistics -------------------

function hasSignals(outputs) {
  const names = new Set((outputs || []).map((o) => String(o.name).toUpperCase()));
  return SIGNAL_PAIRS.some(([buy, sell]) => names.has(buy) && names.has(sell));
}

// An entry mark under each entry, an exit mark over each exit, joined by a line in the rise
// colour for a profit and the fall colour for a loss (dashed while the position is open).
function drawTradeMarks(m) {
  let marks = 0;
  const triangle = (x, y, dir, colour) => {
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.moveTo(x, y + 3 * dir); ctx.lineTo(x - 5, y + 12 * dir); ctx.lineTo(x + 5, y + 12 * dir);
    ctx.closePath(); ctx.fill();
  };
  for (const t of state.backtest.data.trades) {
    if (t.exitBar < state.view.first || t.entryBar > state.view.last) continue;
    const x0 = m.x(t.entryBar), y0 = m.y(t.entryPrice), x1 = m.x(t.exitBar), y1 = m.y(t.exitPrice);
    const profit = t.profit !== null && t.profit >= 0;
    ctx.strokeStyle = profit !== state.riseGreen ? RISE_RED : FALL_GREEN;
    ctx.lineWidth = 1.5;
    ctx.setLineDash(t.open ? [4, 3] : []);
    ctx.beginPath(); ctx.moveTo(x0, y0); ctx.lineTo(x1, y1); ctx.stroke();
    ctx.setLineDash([]);
    triangle(x0, y0, 1, ENTRY_COLOUR);
    if (!t.open) triangle(x1, y1, -1, EXIT_COLOUR);
    marks++;
  }
  return marks;
}

function runningPeak(equity) {
  const peak = new Array(equity.length);
  let top = -Infinity;
  equity.forEach((e, k) => { top = Math.max(top, e); peak[k] = top; });
  return peak;
}

// The equity over the bars in view, buy-and-hold from the same capital and, when walked forward,
// the equity in hindsight, on a log scale; the stretches below the running peak shaded.
function drawEquityPane(plot, bar) {
  const bt = state.backtest, d = bt.data, r = state.result;
  const capital = d.stats.find((s) => s.key === "initial_capital").value;
  const close = state.bars.close;
  const at = (series, b) => (b >= d.first && b <= d.last ? series[b - d.first] : null);
  const hold = (b) => (b >= d.first && b <= d.last ? capital * (close[b] / close[d.first]) : null);
  const lines = [
    { name: "buy and hold", value: hold, colour: HOLD_COLOUR, dash: [5, 3], width: 1 },
  ];
  if (d.hindsightEquity) lines.push({ name: "hindsight", value: (b) => at(d.hindsightEquity, b), colour: HINDSIGHT_COLOUR, dash: [], width: 1.2 });
  lines.push({ name: d.walkForward ? "walk-forward" : "strategy", value: (b) => at(d.equity, b), colour: THEME.text, dash: [], width: 1.6 });
  const first = Math.max(state.view.first, d.first), last = Math.min(state.view.last, d.last, barCount() - 1);
  let lo = Infinity, hi = -Infinity;
  for (let b = first; b <= last; b++)
    for (const l of lines) { const v = l.value(b); if (v !== null) { lo = Math.min(lo, v); hi = Math.max(hi, v); } }
  // A log scale: the strategy and buy-and-hold may grow by very different factors.
  const log = lo > 0;
  const m = mapper(plot, Object.assign(padRange(lo, hi, log), { log }));
  drawValueAxis(m, -1);
  ctx.save();
  ctx.beginPath(); ctx.rect(plot.left, plot.top, plot.width, plot.height); ctx.clip();
  // Drawdowns: from the peak down to the equity, for each stretch below it.
  let shaded = 0, run = [];
  const flush = () => {
    if (run.length > 1) {
      ctx.fillStyle = "rgba(255,59,59,0.22)";
      ctx.beginPath();
      run.forEach((b, k) => (k ? ctx.lineTo(m.x(b), m.y(at(bt.peak, b))) : ctx.moveTo(m.x(b), m.y(at(bt.peak, b)))));
      for (let k = run.length - 1; k >= 0; k--) ctx.lineTo(m.x(run[k]), m.y(at(d.equity, run[k])));
      ctx.closePath(); ctx.fill();
      shaded++;
    }
    run = [];
  };
  for (let b = first; b <= last; b++) {
    const below = at(d.equity, b) < at(bt.peak, b);
    if (below && !run.length && b > first) run.push(b - 1);
    if (below) run.push(b); else if (run.length) { run.push(b); flush(); }
  }
  flush();
  let points = 0;
  for (const l of lines) {
    ctx.strokeStyle = l.colour; ctx.lineWidth = l.width; ctx.setLineDash(l.dash);
    ctx.beginPath();
    let started = false;
    for (let b = first; b <= last; b++) {
      const v = l.value(b);
      if (v === null) { started = false; continue; }
      if (started) ctx.lineTo(m.x(b), m.y(v)); else ctx.moveTo(m.x(b), m.y(v));
      started = true;
      points++;
    }
    ctx.stroke();
  }
  ctx.setLineDash([]);
  ctx.restore();
  // The legend reads the values at the bar under the mouse, as the panes' legends do.
  const outputs = lines.slice().reverse().map((l) => ({
    name: l.name, named: true, color: { css: l.colour, alpha: 1 },
    values: Array.from({ length: r.to - r.from + 1 }, (_, k) => l.value(r.from + k)),
  }));
  drawLegend(plot, { outputs }, -1, bar, "Equity");
  return { plot, shaded, points, range: { min: m.min, max: m.max } };
}

function renderBacktest() {
  const box = $("backtest");
  const bt = state.backtest;
  box.hidden = !bt;
  if (!bt) return;
  const d = bt.data;
  box.querySelector(".bt-title").textContent = `Backtest of ${paneTitle(bt.pane)}: ${d.trades.length} trades, long only`;
  const note = box.querySelector(".bt-note");
  note.hidden = !d.walkForward;
  note.textContent = d.lookAhead.length
    ? `The formula looks at later bars (${d.lookAhead.join(", ")}): its signals were taken bar by bar as each bar ` +
      "stood when it was the newest (walk-forward). The hindsight result is beside, in purple."
    : "Walked forward bar by bar; the result of the whole history at once is beside.";
  const table = box.querySelector(".bt-stats");
  table.textContent = "";
  const head = table.insertRow();
  for (const [text, cls] of [["statistic", ""], [d.walkForward ? "walk-forward" : "value", ""],
                             ...(d.hindsightEquity ? [["hindsight", "hindsight"]] : [])]) {
    const th = document.createElement("th");
    th.textContent = text; th.className = cls;
    head.append(th);
  }
  for (const key of BACKTEST_STATS) {
    const s = d.stats.find((x) => x.key === key);
    if (!s) continue;
    const row = table.insertRow();
    row.dataset.key = key;
    row.insertCell().textContent = s.label;
    row.insertCell().textContent = s.text;
    if (d.hindsightEquity) {
      const c = row.insertCell();
      c.textContent = s.hindsightText; c.className = "hindsight";
    }
  }
}

function backtestOptions(pane) {
  const num = (sel, fallback) => {
    const v = Number(pane.editor.querySelector(sel).value);
    return Number.isFinite(v) && v >= 0 ? v : fallback;
  };
  return { lot: Math.max(1, num(".bt-lot", 1)), fee_bps: num(".bt-fee", 0), stop_loss: Math.min(99, num(".bt-stop", 0)) };
}

async function runBacktest(pane) {
  const index = state.panes.indexOf(pane);
  if (index < 0) return false;
  const options = backtestOptions(pane);
  setStatus("backtesting " + paneTitle(index) + "...");
  const { status, data } = await api("POST", sessionPath(`/panes/${index}/backtest`), { options });
  if (status !== 200) { setStatus("backtest: " + data.error); return false; }
  const shown = state.backtest !== null;
  state.backtest = { pane: index, options, data, peak: runningPeak(data.equity) };
  renderBacktest();
  if (!shown) layoutPanes();
  viewChanged();
  showStatus();
  return true;
}

function closeBacktest() {
  if (!state.backtest) return;
  state.backtest = null;
  renderBacktest();
  layoutPanes();
  viewChanged();
}

// A pane's Backtest button shows while its formula names BUY and SELL (or ENTERLONG and EXITLONG).
function updateBacktestButtons() {
  const r = state.result;
  state.panes.forEach((pane, i) => {
    const row = pane.editor.querySelector(".backtest-row");
    row.hidden = !(r && r.panes[i] && hasSignals(r.panes[i].outputs));
  });
  if (state.backtest && !(r && r.panes[state.backtest.pane] && hasSignals(r.panes[state.backtest.pane].outputs)))
    closeBacktest();
}

// ---- Rendering from the server ---------------------------------------------------------

// Asks for the records of the current view; a request already in flight takes the change with
// it when it returns. An answer never moves the view.
function requestRender() {
  state.renderWanted = true;
  if (!state.rendering) runRenders();
}

async function runRenders() {
  state.rendering = true;
  try {
    while (state.renderWanted && state.session && state.layout.length) {
      state.renderWanted = false;
      const { status, data } = await api("POST", sessionPath("/render"), { view: viewJson() });
      state.renders++;
      if (status !== 200) { setStatus(data.error); continue; }
      state.result = data;
      showStatus();
      paint();
      renderObjects();
      updateBacktestButtons();
    }
  } finally {
    state.rendering = false;
  }
}

function showStatus() {
  if (state.placing) return;
  const n = barCount(), last = Math.min(state.view.last, n - 1);
  setStatus(`${state.bars.date[state.view.first]} to ${state.bars.date[last]}  (${span()} bars)`);
}

function replaceTool(tool) {
  if (!state.result) return;
  const list = state.result.tools;
  const i = list.findIndex((t) => t.id === tool.id);
  if (i >= 0) list[i] = tool; else list.push(tool);
  paint();
}

// ---- Formula panes ------------------------------------------------------------------------

function parseParams(text) {
  const params = [];
  for (const part of text.split(/[,;]/)) {
    const m = part.match(/^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(-?[0-9.]+)\s*$/);
    if (m) params.push({ name: m[1], value: Number(m[2]) });
  }
  return params;
}

function showCompileError(pane, data) {
  const box = pane.editor.querySelector(".compile-error");
  const area = pane.editor.querySelector(".formula");
  if (!data) { box.hidden = true; area.classList.remove("bad"); return; }
  const c = data.compile || {};
  area.classList.add("bad");
  box.hidden = false;
  const placed = c.line > 0 && c.offset >= 0;
  box.querySelector(".message").textContent = (placed ? `line ${c.line}, column ${c.column}: ` : "") + data.error;
  // The failing line with the word at the error's place marked.
  const text = pane.formula;
  const pos = placed ? Math.min(text.length, c.offset) : 0;
  const start = text.lastIndexOf("\n", pos - 1) + 1;
  let end = text.indexOf("\n", pos); if (end < 0) end = text.length;
  let stop = pos + 1;
  while (stop < end && /[A-Za-z0-9_.]/.test(text[stop]) && /[A-Za-z0-9_.]/.test(text[pos])) stop++;
  const pre = box.querySelector(".where");
  pre.textContent = "";
  if (!placed) return;
  pre.append(text.slice(start, pos));
  const mark = document.createElement("mark");
  mark.textContent = pos < end ? text.slice(pos, Math.min(stop, end)) : " ";
  pre.append(mark, text.slice(Math.min(stop, end), end));
}

function buildParamControls(pane) {
  const box = pane.editor.querySelector(".param-controls");
  box.textContent = "";
  pane.params.forEach((p, k) => {
    const label = document.createElement("label");
    const name = document.createElement("span");
    name.textContent = p.name;
    const range = document.createElement("input");
    range.type = "range";
    range.min = Math.min(0, p.value);
    range.max = Math.max(100, Math.ceil(p.value * 4));
    range.step = Number.isInteger(p.value) ? 1 : 0.1;
    range.value = p.value;
    range.dataset.param = p.name;
    const value = document.createElement("span");
    value.className = "value";
    value.textContent = p.value;
    range.addEventListener("input", () => {
      pane.params[k].value = Number(range.value);
      value.textContent = range.value;
      pane.paramsText = pane.params.map((q) => `${q.name}=${q.value}`).join(", ");
      pane.editor.querySelector(".params").value = pane.paramsText;
      compilePane(pane, false);
    });
    label.append(name, range, value);
    box.append(label);
  });
}

// Sends a pane's formula; true when the server took it.
async function compilePane(pane, rebuildControls) {
  const index = state.panes.indexOf(pane);
  if (index < 0) return false;
  pane.params = parseParams(pane.paramsText);
  const { status, data } = await api("PUT", sessionPath(`/panes/${index}`),
                                     { formula: pane.formula, params: pane.params });
  if (status !== 200) {
    pane.error = data;
    showCompileError(pane, data);
    return false;
  }
  pane.error = null;
  showCompileError(pane, null);
  if (rebuildControls) buildParamControls(pane);
  if (!state.restoring) { record(); scheduleSave(); }
  requestRender();
  // A backtest shown for this pane follows its formula and parameters.
  if (state.backtest && state.backtest.pane === index) runBacktest(pane);
  return true;
}

function addPaneEditor(spec) {
  const editor = $("pane-editor").content.firstElementChild.cloneNode(true);
  const pane = { formula: spec.formula, paramsText: spec.paramsText || "", title: spec.title || "", params: [],
                 error: null, editor, timer: null };
  const area = editor.querySelector(".formula"), params = editor.querySelector(".params");
  const title = editor.querySelector(".title");
  area.value = pane.formula;
  params.value = pane.paramsText;
  title.value = pane.title;
  const changed = () => {
    pane.formula = area.value;
    pane.paramsText = params.value;
    clearTimeout(pane.timer);
    pane.timer = setTimeout(() => compilePane(pane, true), COMPILE_DELAY_MS);
  };
  area.addEventListener("input", changed);
  params.addEventListener("input", changed);
  title.addEventListener("input", () => { pane.title = title.value; paint(); scheduleSave(); });
  title.addEventListener("change", () => record());
  editor.querySelector(".remove-pane").addEventListener("click", () => removePane(state.panes.indexOf(pane)));
  editor.querySelector(".run-backtest").addEventListener("click", () => runBacktest(pane));
  for (const input of editor.querySelectorAll(".backtest-row input"))
    input.addEventListener("change", () => {
      if (state.backtest && state.backtest.pane === state.panes.indexOf(pane)) runBacktest(pane);
    });
  $("panes").append(editor);
  state.panes.push(pane);
  renamePanes();
  return pane;
}

function renamePanes() {
  state.panes.forEach((p, i) => {
    p.editor.dataset.pane = i;
    p.editor.querySelector(".pane-name").textContent = i === 0 ? "Price pane" : `Pane ${i + 1}`;
  });
}

async function addPane(spec) {
  const pane = addPaneEditor(spec);
  layoutPanes();
  const ok = await compilePane(pane, true);
  if (!ok) {
    // The server did not take the pane: drop its editor so that indexes stay in step.
    setStatus("the new pane does not compile: " + (pane.error ? pane.error.error : ""));
    dropPaneEditor(state.panes.indexOf(pane));
  }
  return ok;
}

function dropPaneEditor(index) {
  const pane = state.panes[index];
  if (!pane) return;
  if (state.backtest && state.backtest.pane === index) { state.backtest = null; renderBacktest(); }
  else if (state.backtest && state.backtest.pane > index) state.backtest.pane--;
  state.panes.splice(index, 1);
  state.scales.splice(index, 1);
  pane.editor.remove();
  renamePanes();
  layoutPanes();
}

async function removePane(index) {
  if (index <= 0) return;
  await api("DELETE", sessionPath(`/panes/${index}`));
  dropPaneEditor(index);
  record();
  viewChanged();
}

// ---- The toolbar -------------------------------------------------------------------------

function iconSvg(t) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 20 20");
  svg.setAttribute("aria-hidden", "true");
  const path = document.createElementNS(ns, "path");
  path.setAttribute("d", t.icon);
  if (t.iconTurn) path.setAttribute("transform", "matrix(1 0 0 -1 0 20)");
  svg.append(path);
  return svg;
}

function buildToolbar() {
  const bar = $("toolbar");
  const open = new Set(["Lines", "Channels", "Fibonacci", "Gann"]);
  for (const group of state.groups) {
    const details = document.createElement("details");
    details.open = open.has(group);
    const summary = document.createElement("summary");
    summary.textContent = group;
    summary.title = group;
    const box = document.createElement("div");
    box.className = "tools";
    for (const t of state.catalogue.filter((c) => c.group === group)) {
      const b = document.createElement("button");
      const label = document.createElement("span");
      label.className = "label";
      label.textContent = t.label;
      b.append(iconSvg(t), label);
      b.title = `${t.label}: ${t.tip} (${t.points} point${t.points > 1 ? "s" : ""})`;
      b.setAttribute("aria-label", t.label);
      b.dataset.type = t.type;
      b.addEventListener("click", () => startPlacing(t.type));
      box.append(b);
    }
    details.append(summary, box);
    bar.append(details);
  }
}

function catalogueEntry(type) { return state.catalogue.find((c) => c.type === type); }

function markToolbar(type) {
  for (const b of document.querySelectorAll("#toolbar button"))
    b.classList.toggle("active", String(type) === b.dataset.type);
}

// ---- Placing and editing tools ------------------------------------------------------------

function placingHint() {
  const p = state.placing;
  if (!p) { $("hint").hidden = true; showStatus(); return; }
  const entry = catalogueEntry(p.type);
  const tool = p.id !== undefined && state.result ? state.result.tools.find((t) => t.id === p.id) : null;
  const placed = tool ? tool.points.length : 0;
  const text = `point ${Math.min(placed + 1, entry.points)} of ${entry.points}`;
  setStatus(`${entry.label}: click ${text} (Esc cancels)`);
  const hint = $("hint");
  hint.textContent = text;
  hint.hidden = !state.mouse;
  if (state.mouse) { hint.style.left = `${state.mouse.x + 14}px`; hint.style.top = `${state.mouse.y + 14}px`; }
}

async function cancelPlacing() {
  if (!state.placing) return;
  const id = state.placing.id;
  state.placing = null;
  markToolbar(null);
  placingHint();
  if (id !== undefined) await api("DELETE", sessionPath(`/tools/${id}`));
  requestRender();
}

async function startPlacing(type) {
  await cancelPlacing();
  const placing = { type };
  if (type === TEXT_MARKER) {  // the text note asks for its text
    const text = window.prompt("Text of the note", "note");
    if (!text) return;
    placing.text = text;
  }
  state.placing = placing;
  state.selected = null;
  markToolbar(type);
  placingHint();
  canvas.focus();
}

// The pixel a click or move stands for: with the magnet, the open, high, low or close of the
// bar under the mouse that lies nearest, within reach.
function snapped(p, pane) {
  if (!state.magnet || pane !== 0 || !state.layout[0]) return p;
  const m = mapper(state.layout[0], paneRange(0));
  const b = Math.round(m.bar(p.x));
  if (b < 0 || b >= barCount()) return p;
  const d = state.bars;
  let best = null;
  for (const v of [d.open[b], d.high[b], d.low[b], d.close[b]]) {
    const y = m.y(v);
    if (Number.isFinite(y) && (best === null || Math.abs(y - p.y) < Math.abs(best - p.y))) best = y;
  }
  if (best === null || Math.abs(best - p.y) > PICK_PIXELS) return { x: m.x(b), y: p.y };
  return { x: m.x(b), y: best };
}

async function toolInput(id, action, body) {
  body.view = viewJson();
  const { status, data } = await api("POST", sessionPath(`/tools/${id}/${action}`), body);
  if (status === 200) replaceTool(data);
  return { status, data };
}

async function placeClick(p, pane) {
  const placing = state.placing;
  if (placing.id === undefined) {
    if (placing.creating) return;
    placing.creating = true;
    const request = { type: placing.type, pane, view: viewJson() };
    if (placing.text) request.text = placing.text;
    const { status, data } = await api("POST", sessionPath("/tools"), request);
    placing.creating = false;
    if (status !== 200) { setStatus(data.error); state.placing = null; markToolbar(null); return; }
    placing.id = data.id;
    placing.pane = pane;
    replaceTool(data);
  }
  if (pane !== placing.pane) return;  // a tool's points stay on its pane
  const q = snapped(p, pane);
  const { data } = await toolInput(placing.id, "click", { x: q.x, y: q.y });
  if (data && data.complete && state.placing === placing) {
    state.placing = null;
    state.selected = placing.id;
    markToolbar(null);
    record();
    scheduleSave();
    paint();
    renderObjects();
  }
  placingHint();
}

let pendingMove = null;
let moving = false;
// Sends the latest mouse move of a preview or a drag; moves meanwhile collapse into one.
async function sendMove() {
  if (moving) return;
  moving = true;
  try {
    while (pendingMove) {
      const move = pendingMove;
      pendingMove = null;
      if (move.kind === "preview" && state.placing && state.placing.id !== undefined) {
        await toolInput(state.placing.id, "preview", { x: move.x, y: move.y });
      } else if (move.kind === "drag") {
        const d = move.drag;  // still sent when the button was released meanwhile
        await toolInput(d.id, "drag", { fromX: d.x, fromY: d.y, toX: move.x, toY: move.y });
        d.x = move.x; d.y = move.y;
      }
    }
  } finally {
    moving = false;
  }
}

async function deleteTool(id) {
  if (id === null || id === undefined) return;
  await api("DELETE", sessionPath(`/tools/${id}`));
  if (state.selected === id) state.selected = null;
  record();
  scheduleSave();
  requestRender();
}

async function styleTool(id, change) {
  const { status, data } = await api("PATCH", sessionPath(`/tools/${id}`), change);
  if (status !== 200) { setStatus(data.error); return; }
  replaceTool(data);
  record();
  scheduleSave();
  renderObjects();
}

// ---- The object list ----------------------------------------------------------------------

function hexOf(colour) {
  return colour && /^#[0-9a-f]{6}$/i.test(colour.css) ? colour.css : "#e8e8e8";
}

let objectsShown = "";
function renderObjects() {
  const list = $("object-list");
  const tools = state.result ? state.result.tools.filter((t) => t.complete) : [];
  // Rebuilt only when the objects change, so that a list being edited is left alone.
  const shown = JSON.stringify([state.selected, tools.map((t) => [t.id, t.hidden, t.color, t.width, t.style, t.pane])]);
  if (shown === objectsShown) return;
  objectsShown = shown;
  document.querySelector("#objects .empty").hidden = tools.length > 0;
  list.textContent = "";
  for (const t of tools) {
    const row = $("object-row").content.firstElementChild.cloneNode(true);
    row.dataset.id = t.id;
    row.classList.toggle("selected", t.id === state.selected);
    const entry = catalogueEntry(t.type);
    if (entry) row.querySelector(".icon").append(iconSvg(entry));
    row.querySelector(".name").textContent = `${t.label}${t.pane ? ` (pane ${t.pane + 1})` : ""}`;
    row.querySelector(".name").title = `${t.label} #${t.id}`;
    row.querySelector(".name").addEventListener("click", () => { state.selected = t.id; paint(); renderObjects(); });
    const visible = row.querySelector(".visible");
    visible.checked = !t.hidden;
    visible.addEventListener("change", () => styleTool(t.id, { hidden: !visible.checked }));
    const colour = row.querySelector(".color");
    colour.value = hexOf(t.color);
    colour.addEventListener("change", () => styleTool(t.id, { color: colour.value }));
    const width = row.querySelector(".width");
    width.value = String(Math.min(4, Math.max(1, t.width)));
    width.addEventListener("change", () => styleTool(t.id, { width: Number(width.value) }));
    const style = row.querySelector(".style");
    style.value = String([1, 2, 3, 4].includes(t.style) ? t.style : 1);
    style.addEventListener("change", () => styleTool(t.id, { style: Number(style.value) }));
    row.querySelector(".delete").addEventListener("click", () => deleteTool(t.id));
    list.append(row);
  }
}

// ---- Undo and redo -------------------------------------------------------------------------

async function snapshot() {
  const { status, data } = await api("GET", sessionPath("/tools-file"));
  return {
    panes: state.panes.map((p) => ({ formula: p.formula, paramsText: p.paramsText, title: p.title })),
    tools: status === 200 ? data : { tools: [] },
  };
}

// Takes what the chart is now as a step of the history.
let recording = Promise.resolve();
function record() {
  if (state.restoring) return;
  recording = recording.then(async () => {
    const snap = await snapshot();
    const last = state.history[state.history.length - 1];
    if (last && JSON.stringify(last) === JSON.stringify(snap)) return;
    state.history.push(snap);
    if (state.history.length > HISTORY_LIMIT) state.history.shift();
    state.future = [];
    updateHistoryButtons();
  });
  return recording;
}

function updateHistoryButtons() {
  $("undo").disabled = state.history.length < 2;
  $("redo").disabled = state.future.length === 0;
}

// Puts panes and tools back as a snapshot has them.
async function applySnapshot(snap) {
  state.restoring = true;
  try {
    await cancelPlacing();
    for (let i = 0; i < snap.panes.length; i++) {
      const want = snap.panes[i], have = state.panes[i];
      if (!have) { await addPane(want); continue; }
      have.title = want.title || "";
      have.editor.querySelector(".title").value = have.title;
      if (have.formula === want.formula && have.paramsText === want.paramsText) continue;
      have.formula = want.formula; have.paramsText = want.paramsText;
      have.editor.querySelector(".formula").value = want.formula;
      have.editor.querySelector(".params").value = want.paramsText;
      await compilePane(have, true);
    }
    while (state.panes.length > snap.panes.length) {
      const index = state.panes.length - 1;
      await api("DELETE", sessionPath(`/panes/${index}`));
      dropPaneEditor(index);
    }
    const tools = Object.assign({}, snap.tools, { view: viewJson() });
    await api("PUT", sessionPath("/tools-file"), tools);
    state.selected = null;
  } finally {
    state.restoring = false;
  }
  layoutPanes();
  scheduleSave();
  requestRender();
}

async function undo() {
  await recording;
  if (state.history.length < 2) return;
  state.future.push(state.history.pop());
  await applySnapshot(state.history[state.history.length - 1]);
  updateHistoryButtons();
}

async function redo() {
  await recording;
  const snap = state.future.pop();
  if (!snap) return;
  state.history.push(snap);
  await applySnapshot(snap);
  updateHistoryButtons();
}

// ---- The workspace --------------------------------------------------------------------------

async function workspace() {
  const snap = await snapshot();
  return {
    version: WORKSPACE_VERSION, saved: Date.now(),
    panes: snap.panes.map((p, i) => Object.assign(p, { scale: scaleOf(i) })),
    tools: snap.tools, view: { first: state.view.first, count: span() },
    theme: state.theme, riseGreen: state.riseGreen, magnet: state.magnet,
  };
}

let saveTimer = null;
function scheduleSave() {
  if (!state.started || state.restoring) return;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveWorkspace, SAVE_DELAY_MS);
}

async function saveWorkspace() {
  saveTimer = null;
  const ws = await workspace();
  try { localStorage.setItem(WORKSPACE_KEY, JSON.stringify(ws)); } catch (e) { /* storage full or off */ }
  if (state.serverWorkspace) await api("PUT", "/api/workspace", { workspace: ws });
  state.savedWorkspace = ws;
}

function validWorkspace(ws) {
  return ws && typeof ws === "object" && ws.version === WORKSPACE_VERSION && Array.isArray(ws.panes) &&
         ws.panes.length > 0 && ws.panes.every((p) => p && typeof p.formula === "string");
}

// The newest of the workspace the server keeps and the one this browser keeps.
async function storedWorkspace() {
  let local = null, server = null;
  try { local = JSON.parse(localStorage.getItem(WORKSPACE_KEY)); } catch (e) { local = null; }
  const { status, data } = await api("GET", "/api/workspace");
  if (status === 200) { state.serverWorkspace = data.file === true; server = data.workspace; }
  const candidates = [local, server].filter(validWorkspace);
  candidates.sort((a, b) => (b.saved || 0) - (a.saved || 0));
  return candidates[0] || null;
}

async function restoreWorkspace(ws) {
  state.restoring = true;
  try {
    state.theme = ws.theme === "light" ? "light" : "dark";
    state.riseGreen = ws.riseGreen === true;
    state.magnet = ws.magnet === true;
    applyToggles();
    for (const p of ws.panes.slice(0, 8)) {
      const ok = await addPane({ formula: p.formula, paramsText: String(p.paramsText || ""), title: String(p.title || "") });
      if (ok && p.scale && typeof p.scale === "object") {
        const s = scaleOf(state.panes.length - 1);
        s.log = p.scale.log === true;
        if (p.scale.auto === false && Number.isFinite(p.scale.min) && Number.isFinite(p.scale.max) && p.scale.max > p.scale.min)
          Object.assign(s, { auto: false, min: p.scale.min, max: p.scale.max });
      }
    }
    if (!state.panes.length) for (const p of DEFAULT_PANES) await addPane(p);
    if (ws.view && Number.isFinite(ws.view.first) && Number.isFinite(ws.view.count)) {
      const v = clampView(ws.view.first, ws.view.count);
      state.view = v;
    }
    if (ws.tools && Array.isArray(ws.tools.tools) && ws.tools.tools.length) {
      layoutPanes();
      const { status, data } = await api("PUT", sessionPath("/tools-file"), Object.assign({}, ws.tools, { view: viewJson() }));
      if (status !== 200) setStatus("the saved tools could not be restored: " + data.error);
    }
  } finally {
    state.restoring = false;
  }
}

// The server forgot this page's session: a new one gets the panes and tools the page shows.
async function reviveSession() {
  const tools = state.history.length ? state.history[state.history.length - 1].tools : { tools: [] };
  await newSession();
  state.restoring = true;
  try {
    for (let i = 0; i < state.panes.length; i++) {
      const p = state.panes[i];
      await fetchJson("PUT", sessionPath(`/panes/${i}`), { formula: p.formula, params: parseParams(p.paramsText) });
    }
    await fetchJson("PUT", sessionPath("/tools-file"), Object.assign({}, tools, { view: viewJson() }));
  } finally {
    state.restoring = false;
  }
}

// ---- Toggles --------------------------------------------------------------------------------

function applyToggles() {
  document.documentElement.dataset.theme = state.theme;
  readTheme();
  $("theme").textContent = state.theme === "dark" ? "Light" : "Dark";
  $("magnet").setAttribute("aria-pressed", String(state.magnet));
  $("rise-green").setAttribute("aria-pressed", String(state.riseGreen));
  $("log-scale").setAttribute("aria-pressed", String(scaleOf(0).log));
}

function toggle(change) {
  change();
  applyToggles();
  paint();
  scheduleSave();
}

function toggleLog() {
  toggle(() => {
    const s = scaleOf(0);
    s.log = !s.log;
    s.auto = true;
  });
  requestRender();
}

function autoScale() {
  state.scales.forEach((s) => { s.auto = true; });
  paint();
  requestRender();
  scheduleSave();
}

// ---- Mouse, wheel and keys -----------------------------------------------------------------

function mousePos(e) {
  const r = canvas.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
}

canvas.addEventListener("mousedown", async (e) => {
  if (e.button !== 0 || !state.result) return;
  const p = mousePos(e);
  canvas.focus();
  const axis = inPriceAxis(p);
  if (axis >= 0 && !state.placing) {
    const range = paneRange(axis);
    if (range) state.drag = { kind: "scale", pane: axis, y: p.y, range };
    return;
  }
  const pane = paneAt(p.y);
  if (pane < 0) return;
  if (state.placing) {
    await placeClick(p, pane);
    return;
  }
  // Until the server says what is under the mouse, the press is pending; moves and a release
  // meanwhile are kept, so that a quick drag scrolls as far as the mouse went.
  const pending = { kind: "pending", x: p.x, first: state.view.first, at: p, released: false };
  state.drag = pending;
  const { data } = await api("POST", sessionPath("/pick"), { view: viewJson(), pane, x: p.x, y: p.y });
  const hit = data && data.tool !== null && data.tool !== undefined;
  state.selected = hit ? data.tool : null;
  renderObjects();
  if (hit) {
    state.drag = pending.released ? null : { kind: "tool", id: data.tool, x: p.x, y: p.y, pane, moved: false };
    paint();
    return;
  }
  const scrollDrag = { kind: "scroll", x: p.x, first: pending.first };
  state.drag = scrollDrag;
  moveScroll(pending.at);
  if (pending.released) state.drag = null;
});

function moveScroll(p) {
  const d = state.drag;
  const bw = state.layout[0].width / span();
  setView(d.first + (d.x - p.x) / bw, span());
}

// Dragging a price scale down squeezes the pane's values, up stretches them, around the middle.
function moveScale(p) {
  const d = state.drag, s = scaleOf(d.pane);
  const factor = Math.exp((p.y - d.y) / 150);
  const r = d.range;
  if (r.log) {
    const a = Math.log10(r.min), b = Math.log10(r.max), c = (a + b) / 2, h = (b - a) / 2 * factor;
    Object.assign(s, { auto: false, min: Math.pow(10, c - h), max: Math.pow(10, c + h) });
  } else {
    const c = (r.min + r.max) / 2, h = (r.max - r.min) / 2 * factor;
    Object.assign(s, { auto: false, min: c - h, max: c + h });
  }
  paint();
  requestRender();
}

window.addEventListener("mouseup", () => {
  const was = state.drag;
  if (was && was.kind === "pending") { was.released = true; return; }
  state.drag = null;
  if (!was) return;
  if (was.kind === "tool") {
    if (was.moved) { record(); scheduleSave(); }
    paint();
  }
  if (was.kind === "scale") scheduleSave();
});

window.addEventListener("mousemove", (e) => {
  const d = state.drag;
  if (!d) return;
  const p = mousePos(e);
  if (d.kind === "pending") d.at = p;
  else if (d.kind === "scroll") moveScroll(p);
  else if (d.kind === "scale") moveScale(p);
});

canvas.addEventListener("mousemove", (e) => {
  const p = mousePos(e);
  state.mouse = p;
  const d = state.drag;
  if (d && (d.kind === "scroll" || d.kind === "scale")) return;
  if (d && d.kind === "tool") {
    const q = snapped(p, d.pane);
    d.moved = true;
    pendingMove = { kind: "drag", drag: d, x: q.x, y: q.y };
    sendMove();
    return;
  }
  if (state.placing) {
    placingHint();
    if (state.placing.id !== undefined && paneAt(p.y) === state.placing.pane) {
      const q = snapped(p, state.placing.pane);
      pendingMove = { kind: "preview", x: q.x, y: q.y };
      sendMove();
      return;
    }
  }
  canvas.style.cursor = inPriceAxis(p) >= 0 ? "ns-resize" : "crosshair";
  paint();
});

canvas.addEventListener("mouseleave", () => { state.mouse = null; $("hint").hidden = true; paint(); });

canvas.addEventListener("dblclick", (e) => {
  const axis = inPriceAxis(mousePos(e));
  if (axis < 0) return;
  scaleOf(axis).auto = true;
  paint();
  requestRender();
  scheduleSave();
});

// The wheel zooms around the bar under the mouse; a sideways swipe (or Shift+wheel) scrolls.
canvas.addEventListener("wheel", (e) => {
  e.preventDefault();
  if (!state.layout.length || !state.bars) return;
  const unit = e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1;
  const dx = e.deltaX * unit, dy = e.deltaY * unit;
  const bw = state.layout[0].width / span();
  if (Math.abs(dx) > Math.abs(dy) || e.shiftKey) {
    state.wheelScroll = (state.wheelScroll || 0) + (Math.abs(dx) > Math.abs(dy) ? dx : dy) / bw;
    const whole = Math.trunc(state.wheelScroll);
    state.wheelScroll -= whole;
    if (whole) scroll(whole);
    return;
  }
  // Fractions of a bar are kept, so that many small steps add up as one large one.
  const m = mapper(state.layout[0], { min: 0, max: 1, log: false });
  const anchor = m.bar(mousePos(e).x);
  const count = (state.zoomSpan && Math.round(state.zoomSpan) === span() ? state.zoomSpan : span()) *
                Math.pow(ZOOM_PER_NOTCH, dy / NOTCH);
  const ratio = (anchor - state.view.first) / span();
  const limit = barCount() + maxBlank(barCount());
  state.zoomSpan = Math.max(MIN_BARS, Math.min(limit, count));
  setView(anchor - ratio * state.zoomSpan, state.zoomSpan);
}, { passive: false });

document.addEventListener("keydown", (e) => {
  const tag = e.target.tagName;
  if (tag === "TEXTAREA" || tag === "INPUT" || tag === "SELECT") return;
  const ctrl = e.ctrlKey || e.metaKey;
  const n = barCount();
  let handled = true;
  if (ctrl && (e.key === "z" || e.key === "Z")) { if (e.shiftKey) redo(); else undo(); }
  else if (ctrl && (e.key === "y" || e.key === "Y")) redo();
  else if (ctrl) handled = false;
  else if (e.key === "Escape") cancelPlacing();
  else if (e.key === "Delete" || e.key === "Backspace") deleteTool(state.selected);
  else if (e.key === "ArrowLeft") scroll(e.shiftKey ? -Math.max(1, Math.floor(span() / 4)) : -1);
  else if (e.key === "ArrowRight") scroll(e.shiftKey ? Math.max(1, Math.floor(span() / 4)) : 1);
  else if (e.key === "+" || e.key === "=" || e.key === "ArrowUp") zoom(1 / ZOOM_PER_NOTCH);
  else if (e.key === "-" || e.key === "_" || e.key === "ArrowDown") zoom(ZOOM_PER_NOTCH);
  else if (e.key === "Home") setView(0, span());
  else if (e.key === "End") setView(n - 1 + DEFAULT_BLANK - (span() - 1), span());
  else if (e.key === "m" || e.key === "M") toggle(() => { state.magnet = !state.magnet; });
  else if (e.key === "l" || e.key === "L") toggleLog();
  else if (e.key === "a" || e.key === "A") autoScale();
  else handled = false;
  if (handled) e.preventDefault();
});

window.addEventListener("resize", () => { layoutPanes(); paint(); requestRender(); });

// A page that goes away frees its session at once; one that stays keeps it alive.
window.addEventListener("pagehide", () => {
  if (saveTimer) { clearTimeout(saveTimer); saveWorkspace(); }
  if (state.session) fetch(sessionPath(""), { method: "DELETE", keepalive: true, credentials: "same-origin" });
});
setInterval(() => {
  if (state.session && document.visibilityState === "visible") api("GET", sessionPath(""));
}, HEARTBEAT_MS);

// ---- Start -----------------------------------------------------------------------------------

// The standard indicators in the "+ Indicator" list; picking one adds a pane with its formula.
function buildIndicatorList() {
  const list = $("add-indicator");
  for (const ind of state.indicators) {
    const option = document.createElement("option");
    option.value = ind.name;
    option.textContent = `${ind.name}: ${ind.title}`;
    option.title = ind.description;
    list.append(option);
  }
}

function indicatorPane(name) {
  const ind = state.indicators.find((i) => i.name === name);
  if (!ind) return null;
  return { formula: ind.formula, paramsText: ind.params.map((p) => `${p.name}=${p.value}`).join(", "), title: ind.name };
}

function wireButtons() {
  $("add-pane").addEventListener("click", async () => { if (await addPane(NEW_PANE)) { layoutPanes(); viewChanged(); } });
  $("add-indicator").addEventListener("change", async (e) => {
    const spec = indicatorPane(e.target.value);
    e.target.value = "";
    if (spec && await addPane(spec)) { layoutPanes(); viewChanged(); }
  });
  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
  $("magnet").addEventListener("click", () => toggle(() => { state.magnet = !state.magnet; }));
  $("log-scale").addEventListener("click", toggleLog);
  $("auto-scale").addEventListener("click", autoScale);
  $("rise-green").addEventListener("click", () => toggle(() => { state.riseGreen = !state.riseGreen; }));
  $("theme").addEventListener("click", () => toggle(() => { state.theme = state.theme === "dark" ? "light" : "dark"; }));
  $("save-tools").addEventListener("click", saveTools);
  document.querySelector("#backtest .close-backtest").addEventListener("click", closeBacktest);
  $("toggle-side").addEventListener("click", () => {
    const side = $("side");
    side.classList.toggle("open");
    $("toggle-side").setAttribute("aria-expanded", String(side.classList.contains("open")));
  });
  $("load-tools").addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (!file) return;
    file.text().then(loadTools);
    e.target.value = "";
  });
}

async function saveTools() {
  const { status, data } = await api("GET", sessionPath("/tools-file"));
  if (status !== 200) { setStatus(data.error); return; }
  state.lastSaved = JSON.stringify(data, null, 1);
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([state.lastSaved], { type: "application/json" }));
  link.download = "tools.json";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

async function loadTools(text) {
  let file;
  try { file = JSON.parse(text); } catch (e) { setStatus("not a tools file: " + e.message); return; }
  if (file && typeof file === "object" && !Array.isArray(file)) file.view = viewJson();
  const { status, data } = await api("PUT", sessionPath("/tools-file"), file);
  if (status !== 200) { setStatus(data.error); return; }
  state.placing = null;
  state.selected = null;
  record();
  scheduleSave();
  requestRender();
}

async function start() {
  readTheme();
  wireButtons();
  const bars = await api("GET", "/api/bars");
  if (bars.status !== 200) throw new Error(bars.data.error);
  state.bars = bars.data;
  const cat = (await api("GET", "/api/catalogue")).data;
  state.catalogue = cat.tools;
  state.groups = cat.groups;
  buildToolbar();
  state.indicators = (await api("GET", "/api/indicators")).data.indicators;
  buildIndicatorList();
  await newSession();
  const n = barCount();
  state.view = clampView(n - 1 + DEFAULT_BLANK - (DEFAULT_BARS - 1), DEFAULT_BARS);
  const ws = await storedWorkspace();
  if (ws) await restoreWorkspace(ws);
  else for (const p of DEFAULT_PANES) await addPane(p);
  applyToggles();
  layoutPanes();
  state.started = true;
  await record();
  requestRender();
}

// What the page did, for the browser tests.
window.abacorTest = {
  idle: () => state.started === true && state.busy === 0 && !state.rendering && !moving,
  session: () => state.session,
  view: () => viewJson(),
  drawn: () => state.drawn,
  layout: () => state.layout,
  hover: (x, y) => { state.mouse = { x, y }; paint(); },
  setView: (first, last) => setView(first, last - first + 1),
  result: () => state.result,
  placing: () => (state.placing ? state.placing.id : null),
  selected: () => state.selected,
  lastSaved: () => state.lastSaved,
  loadTools: (text) => loadTools(text),
  renders: () => state.renders,
  history: () => ({ undo: state.history.length - 1, redo: state.future.length }),
  undo: () => undo(),
  redo: () => redo(),
  workspace: () => workspace(),
  saveNow: () => saveWorkspace(),
  scales: () => state.layout.map((_, i) => paneRange(i)),
  backtest: () => (state.backtest ? {
    pane: state.backtest.pane, trades: state.backtest.data.trades.length, walkForward: state.backtest.data.walkForward,
    lookAhead: state.backtest.data.lookAhead,
    stats: Object.fromEntries(state.backtest.data.stats.map((x) => [x.key, x.value])) } : null),
  drawnBacktest: () => state.drawnBacktest,
};

start().catch((e) => setStatus("failed to start: " + e.message));
