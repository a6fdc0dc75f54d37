/*
 * Draws backtest results as SVG text through SvgWriter. ReportSvg stacks a title, a price pane and
 * an equity pane, and puts a statistics panel to the right of the plots. Each pane builds its own
 * PaneGeometry from the bar range run.first..run.last and the lowest and highest value it will
 * draw. It then draws its axes and draws the rest inside a clip group, so marks outside the plot
 * are cut off. HeatMapSvg gathers the distinct values of two swept parameters and takes one value
 * range over every map it shows, so the in-sample and out-of-sample maps share one colour scale.
 * LinePoints thins long series to a few points per pixel column.
 */
#include "report_svg.h"

#include <abacor/abacor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <set>

#include "chart_document.h"
#include "chart_geometry.h"
#include "draw_renderer.h"
#include "svg_writer.h"

namespace abacor_backtest {
namespace {

using abacor_host::PaneGeometry;
using abacor_host::PlotRect;
using abacor_host::SvgPoint;
using abacor_host::SvgWriter;

// Layout in SVG user units. The statistics panel starts right of the plot and its value axis: 8 +
// 860 + 64 + 12 = 944.
constexpr double kWidth = 1240, kMargin = 8, kPlotWidth = 860, kAxis = 64, kTitle = 40;
constexpr double kPriceHeight = 330, kEquityHeight = 200, kGap = 14, kDateAxis = 26;
constexpr double kPanelLeft = kMargin + kPlotWidth + kAxis + 12;
// Candles up to this many bars; the close as a line beyond.
constexpr int32_t kMaxCandles = 300;

const char kFont[] = "font-family=\"DejaVu Sans, sans-serif\"";
const char kEntryColour[] = "#ffb43f";
const char kExitColour[] = "#5fb4ff";
const char kHindsightColour[] = "#d25fff";

// Turns a palette colour id into a CSS colour. The grey is the starting value handed to Resolve,
// and the resolved opacity is dropped.
std::string PaletteCss(int32_t id) {
  abacor_host::Palette palette(false);
  TarnDrawInfo::TarnColor c;
  c.colorId = static_cast<TarnDrawInfo::COLOR_TYPE>(id);
  std::string css = "#bfbfbf";
  double opacity = 1;
  palette.Resolve(c, &css, &opacity);
  return css;
}

// Builds the attribute string for svg.Text, with any extra attributes last. snprintf cuts the
// result at 159 characters.
std::string TextStyle(const char* fill, double size, const char* extra = "") {
  char buf[160];
  std::snprintf(buf, sizeof buf, "fill=\"%s\" font-size=\"%g\" %s %s", fill, size, kFont, extra);
  return buf;
}

// A line through values over bars, at most a few points per pixel column: each
// column keeps its first, lowest, highest and last value, so the shape stays.
std::vector<SvgPoint> LinePoints(const PaneGeometry& geo, int32_t first, int32_t last,
                                 const std::function<double(int32_t)>& value) {
  std::vector<SvgPoint> points;
  // Bars per unit of plot width. For example, 1000 bars over 860 units gives about 1.16, so every
  // bar becomes a point; 5000 bars gives about 5.8, so bars are grouped per pixel column.
  const double perPixel = (last - first + 1) / geo.Plot().width;
  if (perPixel <= 2) {
    for (int32_t b = first; b <= last; ++b) points.push_back({geo.BarToX(b), geo.ValueToY(value(b))});
    return points;
  }
  int32_t b = first;
  while (b <= last) {
    // A column is the floor of a bar's x. The inner loop extends the group while the following
    // bars land in the same column, tracking the lowest and highest bar.
    const int32_t column = static_cast<int32_t>(std::floor(geo.BarToX(b)));
    int32_t lo = b, hi = b, end = b;
    while (end + 1 <= last && static_cast<int32_t>(std::floor(geo.BarToX(end + 1))) == column) {
      ++end;
      if (value(end) < value(lo)) lo = end;
      if (value(end) > value(hi)) hi = end;
    }
    // The set removes duplicates and orders the indices by bar, so the polyline still runs left to
    // right. When the first bar is also the lowest, the column gives three points instead of four.
    std::set<int32_t> kept{b, lo, hi, end};
    for (int32_t k : kept) points.push_back({geo.BarToX(k), geo.ValueToY(value(k))});
    b = end + 1;
  }
  return points;
}

// Gets candles by compiling a DRAWKLINE formula and calculating it from bar 0 to the last visible
// bar. If compiling or calculating fails, no candles are drawn and the compile error is discarded.
void DrawCandles(SvgWriter& svg, const PaneGeometry& geo, BarSet& bars) {
  // The candles come from the engine's own DRAWKLINE records.
  abacor_host::FormulaRunner candles;
  abacor_host::CompileError ignored;
  if (!candles.Compile("DRAWKLINE(HIGH,OPEN,LOW,CLOSE);", {}, &ignored) ||
      !candles.Calculate(&bars.Provider(), 0, geo.LastBar()))
    return;
  std::vector<TarnDrawInfo::GraphDrawInfo> records;
  // Only the records for the visible bar range are fetched, and DrawRenderer maps each one through
  // the pane geometry.
  candles.Calculator()->GetDrawInfo(geo.FirstBar(), geo.LastBar(), 0, std::set<int32_t>(), records);
  abacor_host::Palette palette(false);
  abacor_host::DrawRenderer renderer(svg, geo, palette);
  for (const auto& r : records) renderer.Render(r);
  // The records go back to the calculator through ReleaseDrawInfo only after every one has been
  // rendered.
  candles.Calculator()->ReleaseDrawInfo(records);
}

void DrawTrades(SvgWriter& svg, const PaneGeometry& geo, const SimulatedRun& run) {
  // Palette entries 7 and 8 serve as the rise and fall colours. A profit of exactly zero is drawn
  // in the rise colour.
  const std::string rise = PaletteCss(7), fall = PaletteCss(8);
  for (const Trade& t : run.trades) {
    const double x0 = geo.BarToX(t.entryBar), y0 = geo.ValueToY(t.entryPrice);
    const double x1 = geo.BarToX(t.exitBar), y1 = geo.ValueToY(t.exitPrice);
    // A trade still open at the end is drawn with a dashed line and a hollow circle at its last
    // price instead of an exit triangle.
    const bool open = t.reason == ExitReason::kOpen;
    svg.Line(x0, y0, x1, y1,
             "stroke=\"" + (t.profit >= 0 ? rise : fall) + "\" stroke-width=\"1.5\"" +
                 (open ? " stroke-dasharray=\"4,3\"" : ""));
    // SVG y grows downward, so this triangle sits just below the entry price with its tip pointing
    // up at it.
    svg.Polyline({{x0, y0 + 3}, {x0 - 5, y0 + 12}, {x0 + 5, y0 + 12}},
                 std::string("fill=\"") + kEntryColour + "\" stroke=\"#101418\" stroke-width=\"0.5\"", true);
    if (open) {
      svg.Ellipse(x1, y1, 4, 4, std::string("fill=\"none\" stroke=\"") + kExitColour + "\" stroke-width=\"1.5\"");
      continue;
    }
    // The exit triangle sits just above the exit price with its tip pointing down.
    svg.Polyline({{x1, y1 - 3}, {x1 - 5, y1 - 12}, {x1 + 5, y1 - 12}},
                 std::string("fill=\"") + kExitColour + "\" stroke=\"#101418\" stroke-width=\"0.5\"", true);
  }
}

void DrawPricePane(SvgWriter& svg, const PlotRect& plot, const Report& report, BarSet& bars) {
  const SimulatedRun& run = report.result.run;
  const PriceColumns p = bars.Prices();
  // The price range comes from the lows and highs of the run's bars, so candle wicks and trade
  // prices between them fit inside the plot.
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (int32_t b = run.first; b <= run.last; ++b) lo = std::min(lo, p.low[b]), hi = std::max(hi, p.high[b]);
  const PaneGeometry geo(plot, run.first, run.last, lo, hi);
  // No data provider is passed here, while the equity pane passes one. The layout reserves
  // date-axis room only below the equity pane.
  abacor_host::DrawPaneAxes(svg, geo, nullptr);
  // The clip id is referenced by url(#price), so it must differ from the equity pane's id in the
  // same document.
  svg.ClipRect("price", plot.left, plot.top, plot.width, plot.height);
  svg.OpenGroup("clip-path=\"url(#price)\"");
  // Runs of up to 300 bars get candles. Longer runs get a thinned grey close line.
  if (run.last - run.first + 1 <= kMaxCandles)
    DrawCandles(svg, geo, bars);
  else
    svg.Polyline(LinePoints(geo, run.first, run.last, [&](int32_t b) { return p.close[b]; }),
                 "fill=\"none\" stroke=\"#8a939c\" stroke-width=\"1\"", false);
  // Trades are drawn after the price so their marks sit on top, still inside the clip.
  DrawTrades(svg, geo, run);
  svg.CloseGroup();
  // The legend is drawn after the clip group closes, so it is never cut. Its triangle offsets are
  // placed by hand next to each word.
  svg.Text(plot.left + 6, plot.top + 15, "price: entries", TextStyle("#e8e8e8", 11));
  svg.Polyline({{plot.left + 88, plot.top + 6}, {plot.left + 83, plot.top + 15}, {plot.left + 93, plot.top + 15}},
               std::string("fill=\"") + kEntryColour + "\"", true);
  svg.Text(plot.left + 100, plot.top + 15, "exits", TextStyle("#e8e8e8", 11));
  svg.Polyline({{plot.left + 136, plot.top + 15}, {plot.left + 131, plot.top + 6}, {plot.left + 141, plot.top + 6}},
               std::string("fill=\"") + kExitColour + "\"", true);
}

// Stretches below the running peak, shaded between the peak and the equity.
void ShadeDrawdowns(SvgWriter& svg, const PaneGeometry& geo, const SimulatedRun& run) {
  // Offsetting the pointer by run.first lets e[b] be read by absolute bar number, since equity[0]
  // belongs to bar run.first.
  const double* e = run.equity.data() - run.first;
  double peak = e[run.first];
  std::vector<SvgPoint> top, bottom;
  // Closes one shaded shape: the peak line runs left to right, then the equity line runs back
  // right to left. A stretch with a single point draws nothing.
  auto flush = [&]() {
    if (top.size() > 1) {
      std::vector<SvgPoint> shape = top;
      shape.insert(shape.end(), bottom.rbegin(), bottom.rend());
      svg.Polyline(shape, "fill=\"#ff3b3b\" fill-opacity=\"0.22\" stroke=\"none\"", true);
    }
    top.clear();
    bottom.clear();
  };
  for (int32_t b = run.first; b <= run.last; ++b) {
    // A new or equal peak ends the current stretch at this bar. For equity 100, 90, 95, 105, the
    // top is 100, 100, 100, 105 and the bottom is 100, 90, 95, 105, and the shape is filled
    // between them.
    if (e[b] >= peak) {
      if (!top.empty()) top.push_back({geo.BarToX(b), geo.ValueToY(e[b])}), bottom.push_back(top.back());
      flush();
      peak = e[b];
      // Every stretch starts at its peak point, which is both its top and its bottom.
      top.push_back({geo.BarToX(b), geo.ValueToY(peak)});
      bottom.push_back(top.back());
      continue;
    }
    top.push_back({geo.BarToX(b), geo.ValueToY(peak)});
    bottom.push_back({geo.BarToX(b), geo.ValueToY(e[b])});
  }
  // Shades a drawdown that is still open at the last bar.
  flush();
}

void DrawEquityPane(SvgWriter& svg, const PlotRect& plot, const Report& report, BarSet& bars) {
  const SimulatedRun& run = report.result.run;
  const PriceColumns p = bars.Prices();
  // As in ShadeDrawdowns, e and h are read by absolute bar. The hindsight equity uses the
  // walk-forward run's first bar as its offset.
  const double* e = run.equity.data() - run.first;
  const double* h = report.hasHindsight ? report.hindsight.run.equity.data() - run.first : nullptr;
  // Buy and hold scales the starting capital by the close. With capital 10000 and a close going
  // from 50 to 60, it is worth 12000.
  auto hold = [&](int32_t b) { return run.capital * (p.close[b] / p.close[run.first]); };
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (int32_t b = run.first; b <= run.last; ++b) {
    // Without hindsight, e[b] takes the third slot, so the range only covers equity and buy and
    // hold.
    for (double v : {e[b], hold(b), h ? h[b] : e[b]}) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  const PaneGeometry geo(plot, run.first, run.last, lo, hi);
  abacor_host::DrawPaneAxes(svg, geo, &bars.Provider());
  svg.ClipRect("equity", plot.left, plot.top, plot.width, plot.height);
  svg.OpenGroup("clip-path=\"url(#equity)\"");
  // Drawing order sets the stacking: shading first, then buy and hold, then hindsight, with the
  // strategy's equity last and on top.
  ShadeDrawdowns(svg, geo, run);
  svg.Polyline(LinePoints(geo, run.first, run.last, hold),
               "fill=\"none\" stroke=\"#8a939c\" stroke-width=\"1\" stroke-dasharray=\"5,3\"", false);
  if (h)
    svg.Polyline(LinePoints(geo, run.first, run.last, [&](int32_t b) { return h[b]; }),
                 std::string("fill=\"none\" stroke=\"") + kHindsightColour + "\" stroke-width=\"1.2\"", false);
  svg.Polyline(LinePoints(geo, run.first, run.last, [&](int32_t b) { return e[b]; }),
               "fill=\"none\" stroke=\"#e8e8e8\" stroke-width=\"1.5\"", false);
  svg.CloseGroup();
  // Legend entries flow left to right. Each one moves x past its 16-unit swatch, a 4-unit gap, the
  // text width and 8 more units.
  double x = plot.left + 6;
  auto legend = [&](const std::string& text, const std::string& colour) {
    svg.Line(x, plot.top + 11, x + 16, plot.top + 11, "stroke=\"" + colour + "\" stroke-width=\"2\"");
    svg.Text(x + 20, plot.top + 15, text, TextStyle("#e8e8e8", 11));
    x += 28 + abacor_host::TextWidth(text, 11);
  };
  legend(report.walkForward ? "equity (walk-forward)" : "equity", "#e8e8e8");
  if (h) legend("equity in hindsight", kHindsightColour);
  legend("buy and hold", "#8a939c");
  // The drawdown key follows the last legend entry and uses a stronger opacity than the shading in
  // the pane.
  svg.Rect(x, plot.top + 6, 14, 10, "fill=\"#ff3b3b\" fill-opacity=\"0.35\"");
  svg.Text(x + 20, plot.top + 15, "drawdown", TextStyle("#e8e8e8", 11));
}

// The rows of the side panel, top to bottom. Each row takes 19 units.
constexpr Stat kPanelStats[] = {Stat::kFinalEquity,
                                Stat::kTotalReturn,
                                Stat::kAnnualReturn,
                                Stat::kBuyHoldReturn,
                                Stat::kMaxDrawdown,
                                Stat::kMaxDrawdownPeak,
                                Stat::kMaxDrawdownTrough,
                                Stat::kMaxDrawdownRecovery,
                                Stat::kLongestDrawdownDays,
                                Stat::kSharpe,
                                Stat::kSortino,
                                Stat::kTrades,
                                Stat::kWinRate,
                                Stat::kAvgWin,
                                Stat::kAvgLoss,
                                Stat::kProfitFactor,
                                Stat::kExposure,
                                Stat::kCosts};

void DrawPanel(SvgWriter& svg, double top, const Report& report, const BarSet& bars) {
  const double right = kWidth - kMargin;
  // With hindsight there are two value columns: walk-forward ends 80 units left of the right edge,
  // and hindsight ends at the edge.
  const bool both = report.hasHindsight;
  double y = top + 14;
  svg.Text(kPanelLeft, y, "statistics", TextStyle("#e8e8e8", 12, "font-weight=\"bold\""));
  if (both) {
    svg.Text(right - 80, y, "walk-fwd", TextStyle("#e8e8e8", 10, "text-anchor=\"end\""));
    svg.Text(right, y, "hindsight", TextStyle(kHindsightColour, 10, "text-anchor=\"end\""));
  }
  y += 8;
  for (Stat s : kPanelStats) {
    y += 19;
    const StatSpec& spec = SpecOf(s);
    std::string label = spec.label;
    while (!label.empty() && label.front() == ' ') label.erase(0, 1);
    // A label that starts with a space marks a sub-row. It is shown indented by 10 units and in
    // grey, with the leading spaces removed.
    const bool sub = spec.label[0] == ' ';
    svg.Text(kPanelLeft + (sub ? 10 : 0), y, label, TextStyle(sub ? "#8a939c" : "#c8c8c8", 11));
    const double value = Get(report.result.stats, s);
    svg.Text(both ? right - 80 : right, y, StatText(spec, value, bars),
             TextStyle("#e8e8e8", 11, "text-anchor=\"end\""));
    if (both)
      svg.Text(right, y, StatText(spec, Get(report.hindsight.stats, s), bars),
               TextStyle(kHindsightColour, 11, "text-anchor=\"end\""));
  }
  // Without look-ahead names, the panel ends after the statistics.
  if (report.lookAhead.empty()) return;
  std::string names;
  for (const auto& n : report.lookAhead) names += (names.empty() ? "" : ", ") + n;
  y += 30;
  svg.Text(kPanelLeft, y, "Looks at later bars: " + names, TextStyle(kHindsightColour, 11));
  svg.Text(kPanelLeft, y + 16, "signals taken bar by bar as each bar", TextStyle("#c8c8c8", 11));
  svg.Text(kPanelLeft, y + 32, "stood when it was the newest", TextStyle("#c8c8c8", 11));
}

// Flattens text to one line for the title. Newlines and tabs become spaces. Text longer than most
// bytes is cut and gets "..." added, so the result can be up to most + 3 bytes long.
std::string OneLine(const std::string& text, size_t most) {
  std::string s;
  for (char c : text) s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (s.size() > most) {
    size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
    s = s.substr(0, cut) + "...";
  }
  return s;
}

// A sequential colour scale, dark blue to yellow, t in [0, 1].
std::string ScaleColour(double t) {
  static const double kStops[][3] = {{44, 30, 80}, {59, 111, 182}, {63, 179, 154}, {246, 208, 70}};
  // The clamped t is scaled to 0..3, which picks one of three segments. For t = 0.5, i = 1 and f =
  // 0.5, giving #3191a8, halfway between the second and third stops.
  t = std::min(std::max(t, 0.0), 1.0) * 3;
  // Capping i at 2 keeps t = 1 on the last segment with f = 1, so it gets exactly the last stop
  // rather than reading past the table.
  const int i = std::min(static_cast<int>(t), 2);
  const double f = t - i;
  char buf[16];
  // The int casts truncate each channel. Sixteen bytes hold the seven characters of "#rrggbb" and
  // the terminator.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x",
                static_cast<int>(kStops[i][0] + f * (kStops[i + 1][0] - kStops[i][0])),
                static_cast<int>(kStops[i][1] + f * (kStops[i + 1][1] - kStops[i][1])),
                static_cast<int>(kStops[i][2] + f * (kStops[i + 1][2] - kStops[i][2])));
  return buf;
}

std::string ValueLabel(float v) {
  char buf[32];
  // %g keeps at most six significant digits and drops trailing zeros, so 0.5f prints as "0.5" and
  // 20 as "20".
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The statistic of a grid point: the instrument's, or the mean over the instruments.
double PointValue(const SweepPoint& p, Stat stat, int32_t part) {
  // Part 0 picks whole-run statistics, part 1 in-sample, and any other value out-of-sample. Cells
  // with an error are skipped.
  std::vector<const Statistics*> cells;
  for (const SweepCell& c : p.cells)
    if (c.error.empty()) cells.push_back(part == 0 ? &c.whole : part == 1 ? &c.inSample : &c.outSample);
  // NaN marks a point where every instrument failed. The heat map leaves its range out and fills
  // the cell grey.
  if (cells.empty()) return std::nan("");
  return Get(Summarise(cells).mean, stat);
}

}  // namespace

std::string ReportSvg(const Report& report, BarSet& bars, const std::string& formula) {
  // 40 + 330 + 14 + 200 + 26 + 8 = 618 units tall.
  const double height = kTitle + kPriceHeight + kGap + kEquityHeight + kDateAxis + kMargin;
  SvgWriter svg(kWidth, height);
  const SimulatedRun& run = report.result.run;
  svg.Text(kMargin, 18, OneLine(formula, 150), TextStyle("#e8e8e8", 13));
  svg.Text(kMargin, 34,
           bars.Name() + ": " + BarDate(bars, run.first) + " to " + BarDate(bars, run.last) + ", " +
               std::to_string(run.last - run.first + 1) + " bars, long only",
           TextStyle("#8a939c", 11));
  // An empty range would leave the panes' low and high at their starting extremes, so only the two
  // title lines are drawn.
  if (run.last < run.first) return svg.Finish();
  const PlotRect price{kMargin, kTitle, kPlotWidth, kPriceHeight};
  const PlotRect equity{kMargin, kTitle + kPriceHeight + kGap, kPlotWidth, kEquityHeight};
  DrawPricePane(svg, price, report, bars);
  DrawEquityPane(svg, equity, report, bars);
  // The panel's top lines up with the top of the price pane.
  DrawPanel(svg, kTitle, report, bars);
  return svg.Finish();
}

std::string HeatMapSvg(const SweepResult& result, const SweepTable& table, Stat stat) {
  // Without exactly two swept axes and at least one point, a blank 200 by 100 picture is returned.
  if (table.axes.size() != 2 || result.points.empty()) return SvgWriter(200, 100).Finish();
  const size_t ax = static_cast<size_t>(table.axes[0]), ay = static_cast<size_t>(table.axes[1]);
  // The distinct values of each axis, in grid order.
  std::vector<float> xs, ys;
  for (const SweepPoint& p : result.points) {
    // Axis values are compared as exact floats and kept in the order first seen. Each cell later
    // looks up its column and row in these lists.
    if (std::find(xs.begin(), xs.end(), p.values[ax]) == xs.end()) xs.push_back(p.values[ax]);
    if (std::find(ys.begin(), ys.end(), p.values[ay]) == ys.end()) ys.push_back(p.values[ay]);
  }
  const bool split = table.split > 0;
  // A split table draws in-sample (1) and out-of-sample (2) side by side. Otherwise it draws the
  // whole run (0).
  const std::vector<int32_t> parts = split ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{0};
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (const SweepPoint& p : result.points)
    for (int32_t part : parts) {
      const double v = PointValue(p, stat, part);
      // The range spans every part shown, which is what gives both maps one scale. NaN and
      // infinite values are left out of it.
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
  // Cells shrink to fit about 520 units, limited to between 14 and 56. A 10 by 20 grid gets
  // 26-unit cells.
  const double cell = std::max(14.0, std::min(56.0, 520.0 / std::max(xs.size(), ys.size())));
  const double mapW = cell * xs.size(), mapH = cell * ys.size();
  const double left = 70, top = 64, gapX = 90;
  const double width = left + parts.size() * (mapW + gapX) + 40, height = top + mapH + 90;
  SvgWriter svg(width, height);
  const StatSpec& spec = SpecOf(stat);
  // Date statistics are printed with the first instrument's dates.
  const BarSet& dates = table.instruments->front();
  std::string title = std::string(spec.label) + " by " + table.axisNames[0] + " and " + table.axisNames[1];
  if (table.instruments->size() > 1) title += ", mean over " + std::to_string(table.instruments->size()) + " symbols";
  svg.Text(left, 22, title, TextStyle("#e8e8e8", 14));
  if (!result.lookAhead.empty())
    svg.Text(left, 40, "walked forward: the formula looks at later bars", TextStyle(kHindsightColour, 11));
  // When lower is better, the scale is flipped so the best values always take the yellow end.
  const bool lowerBetter = spec.better < 0;
  for (size_t m = 0; m < parts.size(); ++m) {
    const double x0 = left + m * (mapW + gapX);
    if (split) svg.Text(x0, top - 8, parts[m] == 1 ? "in-sample" : "out-of-sample", TextStyle("#c8c8c8", 12));
    for (const SweepPoint& p : result.points) {
      const size_t i = static_cast<size_t>(std::find(xs.begin(), xs.end(), p.values[ax]) - xs.begin());
      const size_t j = static_cast<size_t>(std::find(ys.begin(), ys.end(), p.values[ay]) - ys.begin());
      const double v = PointValue(p, stat, parts[m]);
      // Rows are flipped, so the first y value sits at the bottom like a chart axis.
      const double x = x0 + i * cell, y = top + (ys.size() - 1 - j) * cell;
      // When every value is equal, or none is finite, each cell gets the middle colour.
      double t = hi > lo ? (v - lo) / (hi - lo) : 0.5;
      if (lowerBetter) t = 1 - t;
      svg.Rect(x, y, cell - 1, cell - 1,
               std::isfinite(v) ? "fill=\"" + ScaleColour(t) + "\"" : std::string("fill=\"#262b31\""));
      // Values are printed only in cells of at least 34 units. Dark text is used on the lighter
      // part of the scale above 0.6.
      if (cell >= 34)
        svg.Text(x + cell / 2, y + cell / 2 + 4, StatText(spec, v, dates),
                 TextStyle(t > 0.6 ? "#101418" : "#e8e8e8", cell >= 48 ? 10 : 8, "text-anchor=\"middle\""));
    }
    // Tick labels are thinned to about one per 24 units. With 14-unit cells, every second value is
    // labelled on both axes.
    const size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil(24.0 / cell)));
    for (size_t i = 0; i < xs.size(); i += every)
      svg.Text(x0 + i * cell + cell / 2, top + mapH + 14, ValueLabel(xs[i]),
               TextStyle("#8a939c", 10, "text-anchor=\"middle\""));
    for (size_t j = 0; j < ys.size(); j += every)
      svg.Text(x0 - 6, top + (ys.size() - 1 - j) * cell + cell / 2 + 4, ValueLabel(ys[j]),
               TextStyle("#8a939c", 10, "text-anchor=\"end\""));
    svg.Text(x0 + mapW / 2, top + mapH + 32, table.axisNames[0], TextStyle("#c8c8c8", 11, "text-anchor=\"middle\""));
    svg.Text(x0 - 44, top + mapH / 2, table.axisNames[1], TextStyle("#c8c8c8", 11, "text-anchor=\"middle\""));
  }
  // The colour scale.
  const double sy = top + mapH + 50, sw = std::min(300.0, mapW);
  for (int k = 0; k < 30; ++k)
    svg.Rect(left + k * sw / 30, sy, sw / 30 + 0.5, 10,
             "fill=\"" + ScaleColour(lowerBetter ? 1 - k / 29.0 : k / 29.0) + "\"");
  // The left end is always lo, even when lower is better, because the flipped colours then also
  // put lo at the left.
  svg.Text(left, sy + 24, StatText(spec, lo, dates), TextStyle("#8a939c", 10));
  svg.Text(left + sw, sy + 24, StatText(spec, hi, dates), TextStyle("#8a939c", 10, "text-anchor=\"end\""));
  return svg.Finish();
}

}  // namespace abacor_backtest
