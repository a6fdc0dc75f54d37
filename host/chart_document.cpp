/*
 * Builds a static SVG chart from compiled formulas. AddPane compiles each pane's formula and gives
 * its uncoloured outputs palette colours; for the price pane it also compiles a candle formula.
 * Render then calculates every pane from bar 0, fits a value range and lays the panes out from top
 * to bottom. Into one SvgWriter it draws each pane's axes, candles, formula records, overlay and
 * legend. It keeps the first pane's geometry so that callers can place tools after a render. Texts
 * from the formula engine arrive in GBK and are converted to UTF-8 before they are drawn.
 */
#include "chart_document.h"

#include <abacor/abacor.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "text_encoding.h"

namespace abacor_host {
namespace {

// Page margins in pixels. The right margin of 72 leaves room for the value labels that
// DrawPaneAxes writes at right() + 4, and the bottom margin of 26 holds the date labels at
// bottom() + 16. kGap separates consecutive panes.
constexpr double kLeft = 8, kRightAxis = 72, kTop = 8, kGap = 10, kBottomAxis = 26;

// Colours for outputs the formula leaves uncoloured (0xAABBGGRR), told apart on the dark page:
// white, yellow, magenta, green, sky blue, orange, violet, cyan.
constexpr uint32_t kOutputColours[] = {0xFFE8E8E8, 0xFF3FD2FF, 0xFFD25FFF, 0xFF7FD23F,
                                       0xFFFFB45F, 0xFF3F8CFF, 0xFFFF8CB4, 0xFFD2D23F};
static_assert(sizeof(kOutputColours) / sizeof(kOutputColours[0]) == 8, "output palette");

// Draw types whose drawing takes its colours from the rise and fall palette, not from the
// output colour: VOLSTICK, RTVOLSTICK, COLORSTICK, SARLINE, DRAWKLINE and DRAWBAND.
constexpr int32_t kPaletteDrawnTypes[] = {1, 2, 7, 10, 11, 14};
static_assert(sizeof(kPaletteDrawnTypes) / sizeof(kPaletteDrawnTypes[0]) == 6, "palette-drawn types");

// Gives false when the parser reports no draw type for the output, so such an output counts as
// drawn in its own colour.
bool DrawnInPaletteColours(IIndexParser* parser, int32_t output) {
  int32_t type = 0;
  if (!parser->GetOutputDrawType(output, &type)) return false;
  for (int32_t t : kPaletteDrawnTypes)
    if (t == type) return true;
  return false;
}

// Formula records carry the engine's GBK texts; the page is UTF-8.
void ConvertTexts(std::vector<TarnDrawInfo::GraphDrawInfo>& records) {
  for (auto& r : records)
    for (auto& t : r.texts)
      for (auto& item : t.items) item.text = GbkToUtf8(item.text);
}

}  // namespace

// Stops at the first output whose draw type is DRAWKLINE. A failed GetOutputCount leaves count at
// 0 and gives false.
bool DrawsCandles(IIndexParser* parser) {
  int32_t count = 0;
  parser->GetOutputCount(&count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    if (parser->GetOutputDrawType(i, &type) && type == kDrawKlineType) return true;
  }
  return false;
}

void AssignOutputColours(IIndexParser* parser) {
  int32_t count = 0;
  if (!parser->GetOutputCount(&count)) return;
  // Colours the formula sets itself are collected first, so that the palette skips them.
  std::set<uint32_t> used;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t colour = 0;
    if (parser->GetOutputColor(i, &colour)) used.insert(colour);
  }
  size_t next = 0;
  // Two passes: outputs drawn in their own colour come first and take the first free palette
  // entries, and palette-drawn outputs come after them.
  for (bool paletteDrawn : {false, true}) {
    for (int32_t i = 0; i < count; ++i) {
      uint32_t colour = 0;
      bool hidden = false;
      // Skips outputs that already have a colour, hidden outputs, and outputs that belong to the
      // other pass.
      if (parser->GetOutputColor(i, &colour) || (parser->IsOutputHidden(i, &hidden) && hidden) ||
          DrawnInPaletteColours(parser, i) != paletteDrawn)
        continue;
      // Moves past palette entries the formula already uses and gives up after 8 tries; when all 8
      // are taken, next has wrapped round to where it began and that colour is used anyway. next
      // keeps running across outputs, so the colours given here don't repeat until the palette
      // wraps.
      size_t tries = 0;
      while (used.count(kOutputColours[next % 8]) && tries++ < 8) ++next;
      parser->SetOutputColor(i, kOutputColours[next++ % 8]);
    }
  }
}

bool ChartDocument::AddPane(const std::string& formula, const std::vector<std::pair<std::string, float>>& params,
                            CompileError* error) {
  Pane pane{formula, std::make_unique<FormulaRunner>(), nullptr};
  // On a compile failure nothing is stored and panes_ keeps the panes it had.
  if (!pane.runner->Compile(formula, params, error)) return false;
  AssignOutputColours(pane.runner->Parser());
  // Only the first pane gets candles, that is the pane added while panes_ is empty. It gets them
  // only when the options ask for candles and the formula has no DRAWKLINE of its own.
  if (panes_.empty() && options_.candles && !DrawsCandles(pane.runner->Parser())) {
    // The price pane shows the bars as candles beneath the formula's drawing.
    pane.candles = std::make_unique<FormulaRunner>();
    CompileError ignored;
    // A candle formula that fails to compile leaves the pane without candles; the pane itself is
    // still added.
    if (!pane.candles->Compile(kCandleFormula, {}, &ignored)) pane.candles.reset();
  }
  panes_.push_back(std::move(pane));
  return true;
}

bool ChartDocument::Render(CsvBarProvider& bars, int32_t first, int32_t last, std::string* svgOut, std::string* error) {
  // The height is one first pane, plus a pane and a gap for each further pane, plus the top margin
  // and the date axis. With the default options and three panes: 8 + 420 + 2 × (170 + 10) + 26 =
  // 814 pixels.
  const double height = kTop + options_.firstPaneHeight +
                        (panes_.size() > 1 ? (panes_.size() - 1) : 0) * (options_.paneHeight + kGap) + kBottomAxis;
  SvgWriter svg(options_.width, height);
  Palette palette(options_.riseIsGreen);
  double top = kTop;
  for (size_t i = 0; i < panes_.size(); ++i) {
    Pane& pane = panes_[i];
    IIndexCalculator* calc = pane.runner->Calculator();
    // Each pane is calculated from bar 0, not from first, so that values in the drawn range are
    // built on the bars before it.
    if (!pane.runner->Calculate(&bars, 0, last) || (pane.candles && !pane.candles->Calculate(&bars, 0, last))) {
      *error = "pane " + std::to_string(i + 1) + ": the calculation failed";
      return false;
    }
    double lo = 0, hi = 1;
    // A pane without values over the range falls back to 0..1.
    if (!ValueRange(pane, first, last, &lo, &hi)) lo = 0, hi = 1;
    // A fixed price range replaces the first pane's fitted range and is passed as exact, so no 5%
    // margin is added.
    if (i == 0 && options_.fixedPriceRange) lo = options_.priceLow, hi = options_.priceHigh;
    const double h = i == 0 ? options_.firstPaneHeight : options_.paneHeight;
    PlotRect plot{kLeft, top, options_.width - kLeft - kRightAxis, h};
    PaneGeometry geo(plot, first, last, lo, hi, i == 0 && options_.fixedPriceRange);
    if (i == 0) firstPane_ = geo;
    // Each pane's drawing is clipped to its own plot rectangle under an id such as pane0.
    const std::string clip = "pane" + std::to_string(i);
    svg.ClipRect(clip, plot.left, plot.top, plot.width, plot.height);
    // Only the last pane draws the dates, so they appear once, below the bottom pane.
    DrawPaneAxes(svg, geo, i + 1 == panes_.size() ? &bars : nullptr);
    svg.OpenGroup("clip-path=\"url(#" + clip + ")\"");
    DrawRenderer renderer(svg, geo, palette);
    // Candles are drawn before the formula's records, so the formula's drawing lies on top of
    // them.
    if (pane.candles) DrawRecords(pane.candles->Calculator(), first, last, renderer);
    DrawRecords(calc, first, last, renderer);
    // The overlay is drawn inside the first pane's clip group, with the same geometry that
    // firstPane_ keeps.
    if (i == 0 && overlay_) overlay_(svg, geo, palette);
    svg.CloseGroup();
    // The legend is written after the clip group closes, so it is not clipped.
    DrawLegend(svg, geo, pane, last, palette);
    top += h + kGap;
  }
  *svgOut = svg.Finish();
  return true;
}

bool ChartDocument::ValueRange(const Pane& pane, int32_t first, int32_t last, double* lo, double* hi) {
  // Gives false when the formula itself has no range, even if the candles have one; the candles
  // only widen a range already found.
  if (!pane.runner->Calculator()->GetValueRange(first, last, {}, lo, hi)) return false;
  double candleLo = 0, candleHi = 0;
  if (pane.candles && pane.candles->Calculator()->GetValueRange(first, last, {}, &candleLo, &candleHi)) {
    *lo = std::min(*lo, candleLo);
    *hi = std::max(*hi, candleHi);
  }
  return true;
}

void ChartDocument::DrawRecords(IIndexCalculator* calc, int32_t first, int32_t last, DrawRenderer& renderer) {
  std::vector<TarnDrawInfo::GraphDrawInfo> records;
  // The records are converted to UTF-8 and rendered, then handed back to the calculator through
  // ReleaseDrawInfo.
  calc->GetDrawInfo(first, last, 0, std::set<int32_t>(), records);
  ConvertTexts(records);
  for (const auto& r : records) renderer.Render(r);
  calc->ReleaseDrawInfo(records);
}

void DrawPaneAxes(SvgWriter& svg, const PaneGeometry& geo, const CsvBarProvider* dates) {
  const PlotRect& p = geo.Plot();
  svg.Rect(p.left, p.top, p.width, p.height, "fill=\"none\" stroke=\"#3a4048\" stroke-width=\"1\"");
  // Example: values from 9.3 to 12.7 give a span of 3.4 and a step of 1, so grid lines fall at 10,
  // 11 and 12 and their labels have no decimals.
  const double step = NiceStep(geo.MaxValue() - geo.MinValue(), 5);
  for (double v = std::ceil(geo.MinValue() / step) * step; v <= geo.MaxValue(); v += step) {
    double y = geo.ValueToY(v);
    svg.Line(p.left, y, p.right(), y, "stroke=\"#262b31\" stroke-width=\"1\"");
    svg.Text(p.right() + 4, y + 4, FormatTick(v, step),
             "fill=\"#8a939c\" font-size=\"10\" font-family=\"DejaVu Sans, sans-serif\"");
  }
  if (!dates) return;
  const auto& bars = *dates;
  const int32_t span = geo.LastBar() - geo.FirstBar() + 1;
  // Date labels fall every NiceStep(span, 8) bars, counted from the first bar. For example, 250
  // bars give a raw step of 31.25, so a label goes on every 50th bar.
  const int32_t every = std::max<int32_t>(1, static_cast<int32_t>(NiceStep(span, 8)));
  for (int32_t b = geo.FirstBar(); b <= geo.LastBar(); ++b) {
    if ((b - geo.FirstBar()) % every != 0) continue;
    double x = geo.BarToX(b);
    if (x < p.left + 32 || x > p.right() - 32) continue;  // keep labels inside the page
    svg.Line(x, p.bottom(), x, p.bottom() + 4, "stroke=\"#3a4048\"");
    svg.Text(x, p.bottom() + 16, FormatDateTime(bars.Bars()[b].time, false),
             "fill=\"#8a939c\" font-size=\"10\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\"");
  }
}

void ChartDocument::DrawLegend(SvgWriter& svg, const PaneGeometry& geo, Pane& pane, int32_t last,
                               const Palette& palette) const {
  IIndexParser* parser = pane.runner->Parser();
  int32_t count = 0;
  parser->GetOutputCount(&count);
  double x = geo.Plot().left + 6;
  const std::vector<OutputName>& names = pane.runner->OutputNames();
  // Stops at whichever is shorter, the parser's output count or the runner's list of names.
  for (int32_t i = 0; i < count && static_cast<size_t>(i) < names.size(); ++i) {
    bool hidden = false;
    parser->IsOutputHidden(i, &hidden);
    // Unnamed and hidden outputs get no legend entry.
    if (!names[static_cast<size_t>(i)].named || hidden) continue;
    double v = 0;
    std::string text = names[static_cast<size_t>(i)].text;
    // The value at bar last is appended with three decimals, as in "MA5: 12.346". When the
    // calculator has no value there, the name shows alone.
    if (pane.runner->Calculator()->GetOutputValue(i, last, &v)) {
      char buf[32];
      std::snprintf(buf, sizeof buf, ": %.3f", v);
      text += buf;
    }
    uint32_t colour = 0;
    std::string css = "#e8e8e8";
    double opacity = 1;
    // Outputs without a colour stay light grey.
    if (parser->GetOutputColor(i, &colour)) palette.Resolve(TarnDrawInfo::GetColorByValue(colour), &css, &opacity);
    svg.Text(x, geo.Plot().top + 14, text,
             "fill=\"" + css + "\" font-size=\"11\" font-family=\"DejaVu Sans, sans-serif\"");
    // Each entry starts 14 pixels after the estimated width of the previous text at font size 11.
    x += TextWidth(text, 11) + 14;
  }
}

}  // namespace abacor_host
