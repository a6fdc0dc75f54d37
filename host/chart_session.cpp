/*
 * Serves an interactive chart over one bar series through JSON requests: panes hold compiled
 * formulas, a view places every pane slot on the page, and drawing tools live on those slots. Each
 * pane slot has a Space, made once in the constructor, whose geometry ApplyView rewrites on each
 * request and whose coordinate object tools use to convert pixels. ApplyView also extends each
 * pane's calculation to the end of the requested span; where the formula allows it, only bars past
 * those already published are calculated. Requests that read or move tools point each tool back at
 * its pane's coordinate before use, since the view may have moved between requests. Limits bound
 * panes, formula size, parameters, outputs, tools and the values an answer may hold.
 */
#include "chart_session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "chart_document.h"
#include "draw_json.h"
#include "tool_names.h"
#include "tools_file.h"

namespace abacor_host {

using nlohmann::json;

struct ChartSession::Pane {
  std::string formula;
  std::vector<std::pair<std::string, float>> params;
  std::unique_ptr<FormulaRunner> runner;
  std::unique_ptr<FormulaRunner> candles;  // the price pane's candles beneath a formula that draws none
  // CalculateRunner sets this back to -1 after a failure, so the next request starts again from
  // bar 0.
  int32_t calculatedLast = -1;             // bars [0, calculatedLast] are calculated and published
  int32_t candlesLast = -1;                // the same for the candles
};

struct ChartSession::Tool {
  int64_t id = 0;
  ITarnGraphShapeBase* shape = nullptr;
  json extras;      // tools-file keys the tool cannot report itself
  size_t pane = 0;  // the pane it is drawn on
  bool hidden = false;
  // The shape is released together with its Tool, so erasing a Tool from tools_ frees its shape.
  ~Tool() { TarnGraphInterface::ReleaseGraphShape(shape); }
};

namespace {

// kPickTolerance is the pick distance in pixels, and kMaxPixels bounds every pixel value a request
// may carry. kPriceUnit goes to each space's ChartCoordinate, and the last two bound StyleTool's
// width and style.
constexpr double kPickTolerance = 5.0;
constexpr double kMaxPixels = 20000.0;
constexpr double kPriceUnit = 0.01;
constexpr int kMaxLineWidth = 10;
constexpr int kMaxLineStyle = 5;

// A finite number member of an object.
bool Number(const json& j, const char* key, double* out) {
  // A missing key, a value that is not a number and a value that is not finite all give false.
  if (!j.is_object() || !j.contains(key) || !j[key].is_number()) return false;
  *out = j[key].get<double>();
  return std::isfinite(*out);
}

// An integer member of an object.
bool Integer(const json& j, const char* key, int64_t* out) {
  // A number held as floating point, such as 3.0, is refused even when it is whole.
  if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return false;
  *out = j[key].get<int64_t>();
  return true;
}

// The pixel position "x", "y" of a request.
bool PixelPoint(const json& j, const char* xKey, const char* yKey, float* x, float* y, std::string* error) {
  double px = 0, py = 0;
  // Both coordinates are checked before either is written, and they are then narrowed to float for
  // the shape calls.
  if (!Number(j, xKey, &px) || !Number(j, yKey, &py) || std::fabs(px) > kMaxPixels || std::fabs(py) > kMaxPixels) {
    *error = std::string("\"") + xKey + "\" and \"" + yKey + "\" are pixel positions within +-20000";
    return false;
  }
  *x = static_cast<float>(px);
  *y = static_cast<float>(py);
  return true;
}

// "params": [{"name": "N", "value": 20}, ...]
bool ReadParams(const json& request, size_t limit, std::vector<std::pair<std::string, float>>* params,
                ApiResult* failure) {
  // An absent list leaves params untouched and succeeds.
  if (!request.contains("params")) return true;
  const json& list = request["params"];
  if (!list.is_array()) {
    *failure = ApiError(400, "\"params\" is a list of {\"name\": NAME, \"value\": NUMBER}");
    return false;
  }
  // An overlong list gives 413 before any entry is read. A bad entry gives 400, and the entries
  // read before it stay in params.
  if (list.size() > limit) {
    *failure = ApiError(413, "at most " + std::to_string(limit) + " parameters per pane");
    return false;
  }
  for (const json& p : list) {
    double value = 0;
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !Number(p, "value", &value) ||
        p["name"].get<std::string>().empty() || p["name"].get<std::string>().size() > 32) {
      *failure = ApiError(400, "a parameter is {\"name\": NAME (1 to 32 bytes), \"value\": NUMBER}");
      return false;
    }
    // Values are narrowed to float, the type the pane's params hold.
    params->emplace_back(p["name"].get<std::string>(), static_cast<float>(value));
  }
  return true;
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // t is where the foot of the perpendicular falls along the segment, clamped to its ends; a
  // segment of zero length is measured from its start. Example: point (5, 5) and segment (0,
  // 0)-(10, 0) give t 0.5 and a distance of 5.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::max(0.0, std::min(1.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Whether a pixel lies on a polyline of chart points.
bool NearPolyline(const std::vector<TarnDrawInfo::TarnPoint>& points, const PaneGeometry& geo, double x, double y,
                  bool closed) {
  const size_t n = points.size();
  // A closed shape adds one more segment, from the last point back to the first, through the
  // modulo. With no points the loop never runs.
  for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
    const auto& a = points[i];
    const auto& b = points[(i + 1) % n];
    if (DistanceToSegment(x, y, geo.BarToX(a.x), geo.ValueToY(a.y), geo.BarToX(b.x), geo.ValueToY(b.y)) <=
        kPickTolerance)
      return true;
  }
  // A lone point with no segment is hit within the tolerance of its pixel; an empty list is never
  // hit.
  return n == 1 && std::hypot(geo.BarToX(points[0].x) - x, geo.ValueToY(points[0].y) - y) <= kPickTolerance;
}

bool NearEllipse(const std::vector<TarnDrawInfo::TarnPoint>& pts, const PaneGeometry& geo, double x, double y) {
  // Two points are the ends of a circle's diameter. A third point's row sets the vertical radius,
  // measured from the centre.
  if (pts.size() != 2 && pts.size() != 3) return false;
  const double ax = geo.BarToX(pts[0].x), ay = geo.ValueToY(pts[0].y);
  const double bx = geo.BarToX(pts[1].x), by = geo.ValueToY(pts[1].y);
  const double cx = (ax + bx) / 2, cy = (ay + by) / 2;
  const double rx = std::hypot(bx - ax, by - ay) / 2;
  const double ry = pts.size() == 3 ? std::fabs(geo.ValueToY(pts[2].y) - cy) : rx;
  if (rx <= 0 || ry <= 0) return false;
  // r is 1 on the outline, and scaling its distance from 1 by the smaller radius approximates a
  // distance in pixels. Example: radii of 20 and a click 24 pixels from the centre give r 1.2 and
  // 0.2 × 20 = 4, which is within the tolerance.
  const double r = std::hypot((x - cx) / rx, (y - cy) / ry);
  return std::fabs(r - 1) * std::min(rx, ry) <= kPickTolerance;
}

// Whether a pixel lies on anything a drawing strokes (lines, outlines, marks, texts).
bool NearDrawing(const TarnDrawInfo::GraphDrawInfo& info, const PaneGeometry& geo, double x, double y) {
  for (const auto& c : info.curves)
    for (const auto& l : c.lines)
      if (NearPolyline(l.points.GetPoint(), geo, x, y, c.fillStyle != 0)) return true;
  for (const auto& b : info.bezierCurves)
    for (const auto& pts : b.curves)
      if (NearPolyline(pts.GetPoint(), geo, x, y, false)) return true;
  for (const auto& r : info.rectangles)
    for (const auto& c : r.corners) {
      // A rectangle's two corners are expanded to its four corners and tested as a closed loop.
      std::vector<TarnDrawInfo::TarnPoint> box = {c.first, {c.second.x, c.first.y}, c.second, {c.first.x, c.second.y}};
      if (NearPolyline(box, geo, x, y, true)) return true;
    }
  for (const auto& e : info.elipses)
    for (const auto& pts : e.elipses)
      if (NearEllipse(pts.GetPoint(), geo, x, y)) return true;
  for (const auto& c : info.crosses)
    for (const auto& item : c.crosses)
      if (std::hypot(geo.BarToX(item.center.x) - x, geo.ValueToY(item.center.y) - y) <= kPickTolerance + item.size)
        return true;
  for (const auto& t : info.texts)
    for (const auto& item : t.items) {
      const double tx = geo.BarToX(item.position.x), ty = geo.ValueToY(item.position.y);
      // A text's extent is estimated at 7 pixels per byte on either side of its position, and
      // vertically at its font size, but at least 10.
      const double w = 7.0 * static_cast<double>(item.text.size());
      if (x >= tx - w && x <= tx + w && std::fabs(y - ty) <= std::max(t.fontSize, 10.0f)) return true;
    }
  return false;
}

// The character (code point) index of a 1-based line and column of a UTF-8 text; -1 when
// the error has no place in it.
int32_t CharacterOffset(const std::string& utf8, int32_t line, int32_t column) {
  if (line < 1 || column < 1) return -1;
  int32_t chars = 0, atLine = 1;
  for (size_t i = 0; i < utf8.size() && atLine < line; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) ++chars;
    if (c == '\n') ++atLine;
  }
  // A line past the last one gives -1. The column is taken as given.
  return atLine == line ? chars + column - 1 : -1;
}

json CompileErrorJson(const CompileError& e, const std::string& formula) {
  return {{"code", e.code},
          {"line", e.line},
          {"column", e.column},
          {"position", e.position},
          {"offset", CharacterOffset(formula, e.line, e.column)},
          {"message", e.message}};
}

}  // namespace

// Every error answer has the body {"error": message}.
ApiResult ApiError(int status, const std::string& message) { return {status, json{{"error", message}}}; }

ChartSession::ChartSession(CsvBarProvider& bars, SessionLimits limits) : bars_(bars), limits_(limits) {
  // At least one space is made, even when the pane limit is 0. Spaces are held by pointer, so each
  // space's geometry, passed to its coordinate here, keeps its address as the vector grows.
  for (size_t i = 0; i < std::max<size_t>(1, limits_.panes); ++i) {
    auto space = std::make_unique<Space>();
    space->coord = std::make_unique<ChartCoordinate>(space->geometry, bars_.Bars(), kPriceUnit);
    spaces_.push_back(std::move(space));
  }
}

ChartSession::~ChartSession() = default;

ApiResult ChartSession::Describe() const {
  json panes = json::array();
  for (const auto& p : panes_) {
    json params = json::array();
    for (const auto& kv : p->params) params.push_back({{"name", kv.first}, {"value", kv.second}});
    panes.push_back({{"formula", p->formula}, {"params", std::move(params)}});
  }
  // bars counts every bar the provider holds, and tools counts the tools on every pane.
  return {200, json{{"bars", bars_.Bars().size()},
                    {"panes", std::move(panes)},
                    {"tools", tools_.size()},
                    {"limits",
                     {{"formulaBytes", limits_.formulaBytes},
                      {"panes", limits_.panes},
                      {"params", limits_.params},
                      {"tools", limits_.tools},
                      {"outputs", limits_.outputs},
                      {"sessionOutputs", limits_.sessionOutputs},
                      {"answerValues", limits_.answerValues},
                      {"blankBars", limits_.blankBars},
                      {"marginBars", limits_.marginBars}}}}};
}

bool ChartSession::PaneFormula(size_t index, std::string* formula,
                               std::vector<std::pair<std::string, float>>* params) const {
  if (index >= panes_.size()) return false;
  *formula = panes_[index]->formula;
  *params = panes_[index]->params;
  return true;
}

ApiResult ChartSession::SetPane(size_t index, const json& request) {
  // An index equal to the pane count appends a pane, an index below it replaces that pane, and an
  // index above it gives 404.
  if (index > panes_.size()) return ApiError(404, "no pane " + std::to_string(index));
  if (index == panes_.size() && panes_.size() >= limits_.panes)
    return ApiError(413, "at most " + std::to_string(limits_.panes) + " panes");
  if (!request.is_object() || !request.contains("formula") || !request["formula"].is_string())
    return ApiError(400, "expected {\"formula\": TEXT, \"params\": [...]}");
  auto pane = std::make_unique<Pane>();
  pane->formula = request["formula"].get<std::string>();
  if (pane->formula.size() > limits_.formulaBytes)
    return ApiError(413, "a formula has at most " + std::to_string(limits_.formulaBytes) + " bytes");
  ApiResult failure;
  if (!ReadParams(request, limits_.params, &pane->params, &failure)) return failure;
  pane->runner = std::make_unique<FormulaRunner>();
  CompileError error;
  // A compile failure gives 422 with the place of the error. Its offset counts code points, so the
  // page can mark the formula's text.
  if (!pane->runner->Compile(pane->formula, pane->params, &error)) {
    ApiResult result =
        ApiError(422, error.message.empty() ? "the formula does not compile (error " + std::to_string(error.code) + ")"
                                            : error.message);
    result.body["compile"] = CompileErrorJson(error, pane->formula);
    return result;
  }
  int32_t outputs = 0;
  pane->runner->Parser()->GetOutputCount(&outputs);
  if (static_cast<size_t>(outputs) > limits_.outputs)
    return ApiError(413, "a pane shows at most " + std::to_string(limits_.outputs) + " outputs; this formula has " +
                             std::to_string(outputs));
  // Every output keeps a series over all the bars: the session's outputs are bounded together.
  size_t others = 0;
  // The pane being replaced is left out of the sum. Example: with a session limit of 20, other
  // panes showing 15 and this formula showing 6, the total of 21 is refused.
  for (size_t i = 0; i < panes_.size(); ++i) {
    int32_t n = 0;
    if (i != index && panes_[i]->runner->Parser()->GetOutputCount(&n)) others += static_cast<size_t>(n);
  }
  if (others + static_cast<size_t>(outputs) > limits_.sessionOutputs)
    return ApiError(413, "the panes of a page show at most " + std::to_string(limits_.sessionOutputs) +
                             " outputs together; the others have " + std::to_string(others) + ", this formula " +
                             std::to_string(outputs));
  // Every check comes before the pane is stored, so a refused request leaves the session's panes
  // as they were.
  AssignOutputColours(pane->runner->Parser());
  if (!pane->runner->Calculator()->SetDataProvider(&bars_)) return ApiError(500, "the calculator refused the bars");
  json params = json::array();
  for (const auto& kv : pane->params) params.push_back({{"name", kv.first}, {"value", kv.second}});
  // A new or replacing pane starts uncalculated and without candles; the next ApplyView calculates
  // it, and adds candles if it is pane 0.
  if (index == panes_.size())
    panes_.push_back(std::move(pane));
  else
    panes_[index] = std::move(pane);
  return {200, json{{"pane", index}, {"params", std::move(params)}}};
}

// Removes a pane with the tools drawn on it; the tools of the panes below move up with them.
ApiResult ChartSession::DeletePane(size_t index) {
  // Example: deleting pane 1 removes the tools on it and moves a tool on pane 2 to pane 1, where
  // it then uses space 1.
  if (index >= panes_.size()) return ApiError(404, "no pane " + std::to_string(index));
  panes_.erase(panes_.begin() + static_cast<std::ptrdiff_t>(index));
  tools_.erase(std::remove_if(tools_.begin(), tools_.end(), [index](const auto& t) { return t->pane == index; }),
               tools_.end());
  for (auto& t : tools_)
    if (t->pane > index) --t->pane;
  return {200, json{{"panes", panes_.size()}}};
}

namespace {

// Calculates only the bars after those already published, unless the formula needs whole
// recalculations (then from bar 0); the bars calculated go to *computed.
bool CalculateRunner(FormulaRunner& runner, int32_t last, int32_t* calculatedLast, int32_t* computed) {
  *computed = 0;
  // A range that is already published needs no work and reports 0 bars.
  if (last <= *calculatedLast) return true;
  bool recalcAll = false, forward = false;
  runner.Parser()->GetRecalcAll(&recalcAll);
  runner.Parser()->GetExtendForward(&forward);
  // Example: with bars 0..99 published and last at 149, calculation runs from 100 and reports 50
  // bars. A formula that asks for whole recalculations, or that extends forward, restarts at 0 and
  // reports 150.
  const int32_t from = (*calculatedLast < 0 || recalcAll || forward) ? 0 : *calculatedLast + 1;
  // Results are published only after a successful calculation, and a failure of either call
  // forgets all progress.
  if (!runner.Calculator()->Calculate(from, last, false) || !runner.Calculator()->PublishResults()) {
    *calculatedLast = -1;
    return false;
  }
  *calculatedLast = last;
  *computed = last - from + 1;
  return true;
}

}  // namespace

bool ChartSession::CalculatePane(Pane& pane, int32_t last, int32_t* computed) {
  int32_t candles = 0;
  // The candles' success and bar count are not passed on; the result and computed describe the
  // formula only.
  if (pane.candles) CalculateRunner(*pane.candles, last, &pane.candlesLast, &candles);
  return CalculateRunner(*pane.runner, last, &pane.calculatedLast, computed);
}

void ChartSession::EnsureCandles(Pane& pane, bool pricePane) {
  // Candles belong only to the price pane, and only beneath a formula that does not draw DRAWKLINE
  // itself. In every other case any candles are dropped.
  if (!pricePane || DrawsCandles(pane.runner->Parser())) {
    pane.candles.reset();
    return;
  }
  if (pane.candles) return;
  auto candles = std::make_unique<FormulaRunner>();
  CompileError ignored;
  // If the candle formula fails to compile or refuses the bars, the pane stays without candles.
  if (!candles->Compile(kCandleFormula, {}, &ignored) || !candles->Calculator()->SetDataProvider(&bars_)) return;
  pane.candles = std::move(candles);
  // New candles start uncalculated, so the next CalculatePane runs them from bar 0.
  pane.candlesLast = -1;
}

bool ChartSession::ValueRange(Pane& pane, int32_t first, int32_t last, double* lo, double* hi) {
  // Unlike the static chart's version, the candles alone can give a range when the formula has
  // none.
  bool any = pane.runner->Calculator()->GetValueRange(first, last, {}, lo, hi);
  double candleLo = 0, candleHi = 0;
  if (pane.candles && pane.candles->Calculator()->GetValueRange(first, last, {}, &candleLo, &candleHi)) {
    *lo = any ? std::min(*lo, candleLo) : candleLo;
    *hi = any ? std::max(*hi, candleHi) : candleHi;
    any = true;
  }
  return any;
}

// "view": {"first": BAR, "last": BAR, "plot": {"left", "top", "width", "height"},
//          "panes": [{"top", "height", "min", "max", "log"}, ...], "margin": BARS}
// plot is the price pane's rectangle; an entry of "panes" places that pane (top and height),
// may fix its value range (min and max) and may ask for a log scale. last may lie up to
// blankBars past the last bar; margin asks for the records of that many bars either side.
bool ChartSession::ApplyView(const json& request, std::string* error) {
  const int64_t n = static_cast<int64_t>(bars_.Bars().size());
  // A missing view, or one of the wrong type, becomes null and fails the checks below, which
  // report the expected form.
  const json view = request.is_object() && request.contains("view") ? request["view"] : json();
  int64_t first = 0, last = 0, margin = 0;
  double left = 0, top = 0, width = 0, height = 0;
  const json plot = view.is_object() && view.contains("plot") ? view["plot"] : json();
  if (!Integer(view, "first", &first) || !Integer(view, "last", &last) || !Number(plot, "left", &left) ||
      !Number(plot, "top", &top) || !Number(plot, "width", &width) || !Number(plot, "height", &height)) {
    *error = "expected \"view\": {\"first\": BAR, \"last\": BAR, \"plot\": {\"left\", \"top\", \"width\", \"height\"}}";
    return false;
  }
  if (first > last || !(width >= 1 && width <= kMaxPixels) || !(height >= 1 && height <= kMaxPixels) ||
      std::fabs(left) > kMaxPixels || std::fabs(top) > kMaxPixels) {
    *error = "the view needs first <= last and a plot of 1 to 20000 pixels";
    return false;
  }
  if (view.contains("margin") && (!Integer(view, "margin", &margin) || margin < 0 || margin > limits_.marginBars)) {
    *error = "\"margin\" is 0 to " + std::to_string(limits_.marginBars) + " bars";
    return false;
  }
  const json layout = view.contains("panes") ? view["panes"] : json::array();
  if (!layout.is_array() || layout.size() > spaces_.size()) {
    *error = "\"panes\" is a list of at most " + std::to_string(spaces_.size()) + " {\"top\", \"height\", ...}";
    return false;
  }
  // A series without bars is refused only after the request itself has been checked.
  if (n < 1) {
    *error = "there are no bars";
    return false;
  }
  // Example: 500 bars, blankBars 20, first 480, last 530 and margin 10 give first 480, last 519,
  // lastBar 499, from 470 and to 499. first and last may cover blank bars, but from and to cover
  // real bars only.
  first = std::max<int64_t>(0, std::min(first, n - 1));
  last = std::max<int64_t>(first, std::min(last, n - 1 + limits_.blankBars));
  const int64_t lastBar = std::min(last, n - 1);
  span_ = {static_cast<int32_t>(first), static_cast<int32_t>(last),
           static_cast<int32_t>(std::max<int64_t>(0, first - margin)),
           static_cast<int32_t>(std::min(n - 1, lastBar + margin))};
  // Every pane is calculated up to span_.to before its range is measured, so ranges and records
  // read calculated bars.
  for (size_t i = 0; i < panes_.size(); ++i) {
    EnsureCandles(*panes_[i], i == 0);
    int32_t computed = 0;
    CalculatePane(*panes_[i], span_.to, &computed);
  }
  for (size_t i = 0; i < PaneSlots(); ++i) {
    // Slot 0 takes the plot's top and height by default. Other slots default to top 0 and height
    // 100 until the layout places them.
    double paneTop = i == 0 ? top : 0, paneHeight = i == 0 ? height : 100, lo = 0, hi = 1;
    bool fixed = false, log = false;
    if (i < layout.size()) {
      const json& p = layout[i];
      double t = 0, h = 0, a = 0, b = 0;
      if (Number(p, "top", &t) && Number(p, "height", &h)) {
        if (!(h >= 1 && h <= kMaxPixels) || std::fabs(t) > kMaxPixels) {
          *error = "a pane's top and height are pixels within 20000";
          return false;
        }
        paneTop = t, paneHeight = h;
      }
      // A range counts as fixed only when both bounds are given and max exceeds min; a fixed range
      // then gets no margin.
      if (Number(p, "min", &a) && Number(p, "max", &b) && b > a) lo = a, hi = b, fixed = true;
      log = p.is_object() && p.contains("log") && p["log"].is_boolean() && p["log"].get<bool>();
    }
    // Value ranges are measured over the visible real bars first..lastBar, without the margin.
    if (!fixed && i < panes_.size() &&
        !ValueRange(*panes_[i], static_cast<int32_t>(first), static_cast<int32_t>(lastBar), &lo, &hi))
      lo = 0, hi = 1;
    // A slot without a pane shows the bars' own low..high. first <= lastBar here, so at least one
    // bar is read.
    if (!fixed && i >= panes_.size()) {
      lo = std::numeric_limits<double>::max(), hi = -lo;
      for (int64_t b = first; b <= lastBar; ++b) {
        lo = std::min(lo, bars_.Bars()[static_cast<size_t>(b)].low);
        hi = std::max(hi, bars_.Bars()[static_cast<size_t>(b)].high);
      }
    }
    PaneGeometry& geo = spaces_[i]->geometry;
    // The geometry spans first..last, blank bars included, so those bars keep their slots on the
    // page.
    geo = PaneGeometry(PlotRect{left, paneTop, width, paneHeight}, span_.first, span_.last, lo, hi, fixed);
    // SetLogScale refuses a log scale when a bound is not positive, and the pane then stays even.
    if (log) geo.SetLogScale(true);
  }
  return true;
}

// Records and outputs over the answer's bars [from, to], with each bar's value range (lo, hi).
json ChartSession::PaneJson(Pane& pane, const Space& space) {
  json drawings = json::array();
  // Candle records come before the formula's, so the page draws them beneath the formula.
  for (FormulaRunner* runner : {pane.candles.get(), pane.runner.get()}) {
    if (!runner) continue;
    std::vector<TarnDrawInfo::GraphDrawInfo> records;
    IIndexCalculator* calc = runner->Calculator();
    // Records cover from..to, the margin bars included, and their texts are in GBK.
    if (calc->GetDrawInfo(span_.from, span_.to, 0, std::set<int32_t>(), records))
      for (const auto& r : records) drawings.push_back(DrawInfoToJson(r, palette_, TextCoding::kGbk));
    calc->ReleaseDrawInfo(records);
  }
  json outputs = json::array();
  IIndexParser* parser = pane.runner->Parser();
  int32_t index = 0;
  for (const OutputSeries& s : pane.runner->ReadOutputs(span_.from, span_.to)) {
    uint32_t colour = 0;
    bool hidden = false;
    parser->IsOutputHidden(index, &hidden);
    // An output without a colour of its own gets the calculator's default colour.
    json css = parser->GetOutputColor(index, &colour) ? ColorToJson(TarnDrawInfo::GetColorByValue(colour), palette_)
                                                      : ColorToJson(TarnDrawInfo::GetDefaultColor(), palette_);
    outputs.push_back({{"name", s.name}, {"named", s.named}, {"hidden", hidden}, {"color", css}, {"values", s.values}});
    ++index;
  }
  // Each bar's value range, so that the page can fit any view it scrolls to.
  json lows = json::array(), highs = json::array();
  for (int32_t b = span_.from; b <= span_.to; ++b) {
    double lo = 0, hi = 0;
    // A bar without a value, or with a value that is not finite, gives null in both lists.
    const bool any = ValueRange(pane, b, b, &lo, &hi) && std::isfinite(lo) && std::isfinite(hi);
    lows.push_back(any ? json(lo) : json(nullptr));
    highs.push_back(any ? json(hi) : json(nullptr));
  }
  const PaneGeometry& geo = space.geometry;
  return {{"min", geo.MinValue()},           {"max", geo.MaxValue()},
          {"log", geo.LogScale()},           {"candles", pane.candles != nullptr},
          {"lo", std::move(lows)},           {"hi", std::move(highs)},
          {"drawings", std::move(drawings)}, {"outputs", std::move(outputs)}};
}

ApiResult ChartSession::Render(const json& request) {
  std::vector<int32_t> before;
  // Each pane's calculated end before the view is applied, used for the computed counts below.
  for (const auto& p : panes_) before.push_back(p->calculatedLast);
  std::string error;
  if (!ApplyView(request, &error)) return ApiError(400, error);
  // Outputs x bars bound what an answer holds (and what it takes to build it).
  size_t values = 0;
  for (const auto& p : panes_) {
    int32_t outputs = 0;
    p->runner->Parser()->GetOutputCount(&outputs);
    // Each output, and the candles as one more, hold one value per bar of from..to. Example: one
    // pane with 3 outputs and candles and one with 3 outputs, over 300 bars, give (4 + 3) × 300 =
    // 2100 values. This check runs after ApplyView has already calculated the panes.
    values += (static_cast<size_t>(outputs) + (p->candles ? 1 : 0)) * static_cast<size_t>(span_.to - span_.from + 1);
  }
  if (values > limits_.answerValues)
    return ApiError(413, "the answer would hold " + std::to_string(values) + " values (outputs x bars); at most " +
                             std::to_string(limits_.answerValues) + ": show fewer bars or fewer outputs");
  json panes = json::array(), computed = json::array();
  for (size_t i = 0; i < panes_.size(); ++i) {
    panes.push_back(PaneJson(*panes_[i], *spaces_[i]));
    // Bars calculated for this request: none when the view was already covered.
    const int32_t was = before[i], now = panes_[i]->calculatedLast;
    // Example: was 99 and now 149 give 50, and a first calculation up to 149 gives 150.
    computed.push_back(now <= was ? 0 : (was < 0 ? now + 1 : now - was));
  }
  json tools = json::array();
  for (auto& t : tools_) tools.push_back(ToolJson(*t));
  return {200, json{{"first", span_.first},
                    {"last", span_.last},
                    {"from", span_.from},
                    {"to", span_.to},
                    {"panes", std::move(panes)},
                    {"tools", std::move(tools)},
                    {"computed", std::move(computed)}}};
}

namespace {

const ToolName* FindToolName(int32_t type) {
  for (const ToolName& n : kToolNames)
    if (n.type == type) return &n;
  return nullptr;
}

}  // namespace

json ChartSession::ToolJson(Tool& tool) {
  ITarnGraphShapeBase* s = tool.shape;
  // The pane index is clamped to the last space.
  s->SetCoordinate(spaces_[std::min(tool.pane, spaces_.size() - 1)]->coord.get());  // the view may have moved
  json drawings = json::array();
  for (const auto& d : s->GetDrawInfo()) drawings.push_back(DrawInfoToJson(d, palette_, TextCoding::kUtf8));
  std::vector<TarnGraphPoint> anchors;
  s->GetPoints(anchors);
  json points = json::array();
  for (const auto& p : anchors) points.push_back(json::array({p.x, p.y}));
  // A type missing from kToolNames gets an empty name and label.
  const ToolName* name = FindToolName(s->GetGraphType());
  return {{"id", tool.id},
          {"type", static_cast<int>(s->GetGraphType())},
          {"name", name ? name->name : ""},
          {"label", name ? name->label : ""},
          {"pane", tool.pane},
          {"hidden", tool.hidden},
          {"color", ColorToJson(s->GetLineColor(), palette_)},
          {"width", s->GetLineWidth()},
          {"style", s->GetLineStyle()},
          {"pointCount", s->GetPointCount()},
          {"points", std::move(points)},
          {"complete", anchors.size() >= s->GetPointCount()},
          {"selected", s->GetSelectedHotPoint()},
          {"drawings", std::move(drawings)}};
}

ChartSession::Tool* ChartSession::FindTool(int64_t id) {
  for (auto& t : tools_)
    if (t->id == id) return t.get();
  return nullptr;
}

bool ChartSession::AddTool(ITarnGraphShapeBase* shape, json extras, size_t pane, int64_t* id) {
  // A null shape, as when ToolSet cannot create the tool, adds nothing.
  if (!shape) return false;
  auto tool = std::make_unique<Tool>();
  tool->shape = shape;
  // Each new tool takes the next id from nextToolId_.
  tool->id = nextToolId_++;
  tool->extras = std::move(extras);
  tool->pane = pane;
  // The shape is pointed at its pane's coordinate before it is used.
  shape->SetCoordinate(spaces_[pane]->coord.get());
  *id = tool->id;
  tools_.push_back(std::move(tool));
  return true;
}

bool ChartSession::RequestPane(const json& request, size_t* pane, std::string* error) const {
  *pane = 0;
  // A request without a pane means pane 0.
  if (!request.is_object() || !request.contains("pane")) return true;
  int64_t p = 0;
  // The pane must be an integer within the pane slots; a number held as floating point, such as
  // 1.0, is refused.
  if (!Integer(request, "pane", &p) || p < 0 || static_cast<size_t>(p) >= PaneSlots()) {
    *error = "\"pane\" is the index of a pane, 0 to " + std::to_string(PaneSlots() - 1);
    return false;
  }
  *pane = static_cast<size_t>(p);
  return true;
}

// A tool to place: a tools-file entry without its points ({"type": ..., "color": ..., "text": ...})
// and the pane it goes on ("pane", 0 when absent).
ApiResult ChartSession::CreateTool(const json& request) {
  if (tools_.size() >= limits_.tools) return ApiError(413, "at most " + std::to_string(limits_.tools) + " tools");
  if (!request.is_object() || !request.contains("type"))
    return ApiError(400, "expected {\"type\": NAME or VALUE, ...}");
  std::string error;
  size_t pane = 0;
  if (!RequestPane(request, &pane, &error)) return ApiError(400, error);
  // The request becomes a tools-file entry. view and pane are not tool keys, and points default to
  // none so the tool is placed one point at a time.
  json entry = request;
  entry.erase("view");
  entry.erase("pane");
  if (!entry.contains("points")) entry["points"] = json::array();
  ToolSet set;
  // The entry is parsed as a one-entry tools file, and the file's entry prefix is removed from any
  // error message.
  if (!set.Parse(json{{"tools", json::array({entry})}}.dump(), "tool", &error)) {
    const std::string prefix = "tool: entry 1: ";
    return ApiError(400, error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error);
  }
  // The view is applied only after the entry parses and before the shape is created, so the pane's
  // coordinate matches the page.
  if (request.contains("view") && !ApplyView(request, &error)) return ApiError(400, error);
  int64_t id = 0;
  if (!AddTool(set.Create(0, *spaces_[pane]->coord), set.Extras(0), pane, &id))
    return ApiError(500, "the tool could not be created");
  return {200, ToolJson(*FindTool(id))};
}

ApiResult ChartSession::DeleteTool(int64_t id) {
  for (auto it = tools_.begin(); it != tools_.end(); ++it)
    if ((*it)->id == id) {
      // Erasing the Tool releases its shape.
      tools_.erase(it);
      return {200, json{{"deleted", id}}};
    }
  return ApiError(404, "no tool " + std::to_string(id));
}

ApiResult ChartSession::GetTool(int64_t id) {
  Tool* tool = FindTool(id);
  if (!tool) return ApiError(404, "no tool " + std::to_string(id));
  return {200, ToolJson(*tool)};
}

ApiResult ChartSession::StyleTool(int64_t id, const json& request) {
  Tool* tool = FindTool(id);
  if (!tool) return ApiError(404, "no tool " + std::to_string(id));
  if (!request.is_object()) return ApiError(400, "expected {\"color\", \"width\", \"style\", \"hidden\"}");
  TarnDrawInfo::TarnColor colour{};
  std::string error;
  // Width and style start at the tool's current values, so keys that are absent write those values
  // back unchanged.
  int64_t width = tool->shape->GetLineWidth(), style = tool->shape->GetLineStyle();
  if (request.contains("color") && !ParseToolColor(request["color"], &colour, &error)) return ApiError(400, error);
  if (request.contains("width") && (!Integer(request, "width", &width) || width < 1 || width > kMaxLineWidth))
    return ApiError(400, "\"width\" is 1 to " + std::to_string(kMaxLineWidth) + " pixels");
  if (request.contains("style") && (!Integer(request, "style", &style) || style < 0 || style > kMaxLineStyle))
    return ApiError(400, "\"style\" is a line style, 0 to " + std::to_string(kMaxLineStyle));
  if (request.contains("hidden") && !request["hidden"].is_boolean())
    return ApiError(400, "\"hidden\" is true or false");
  // Every key is checked before any is applied, so a refused request changes nothing.
  if (request.contains("color")) tool->shape->SetLineColor(colour);
  tool->shape->SetLineWidth(static_cast<int>(width));
  tool->shape->SetLineStyle(static_cast<int>(style));
  if (request.contains("hidden")) tool->hidden = request["hidden"].get<bool>();
  return {200, ToolJson(*tool)};
}

ApiResult ChartSession::ToolInput(int64_t id, const std::string& action, const json& request) {
  Tool* tool = FindTool(id);
  if (!tool) return ApiError(404, "no tool " + std::to_string(id));
  std::string error;
  // Unlike CreateTool, a view is required here, because the request's pixels are converted through
  // it.
  if (!ApplyView(request, &error)) return ApiError(400, error);
  tool->shape->SetCoordinate(spaces_[tool->pane]->coord.get());
  float x = 0, y = 0, toX = 0, toY = 0;
  bool result = true;
  // drag moves from (fromX, fromY) to (toX, toY) and click adds a point. Any other action only
  // previews a point, and result then stays true.
  if (action == "drag") {
    if (!PixelPoint(request, "fromX", "fromY", &x, &y, &error) ||
        !PixelPoint(request, "toX", "toY", &toX, &toY, &error))
      return ApiError(400, error);
    result = tool->shape->OnDrag(x, y, toX, toY);
  } else {
    if (!PixelPoint(request, "x", "y", &x, &y, &error)) return ApiError(400, error);
    if (action == "click")
      result = tool->shape->OnAddPoint(x, y);
    else
      tool->shape->OnPreviewPoint(x, y);
  }
  json out = ToolJson(*tool);
  out["result"] = result;
  return {200, out};
}

// The tool under a pixel of pane "pane" (0 when absent): a hot point first, then a drawn line.
ApiResult ChartSession::Pick(const json& request) {
  std::string error;
  float x = 0, y = 0;
  size_t pane = 0;
  if (!ApplyView(request, &error) || !PixelPoint(request, "x", "y", &x, &y, &error) ||
      !RequestPane(request, &pane, &error))
    return ApiError(400, error);
  const Space& space = *spaces_[pane];
  // Tools are searched newest first, so the last one drawn, which lies on top, is picked. Hidden
  // tools, incomplete tools and tools of other panes are skipped.
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it) {
    if ((*it)->pane != pane || (*it)->hidden) continue;
    ITarnGraphShapeBase* s = (*it)->shape;
    s->SetCoordinate(space.coord.get());
    std::vector<TarnGraphPoint> anchors;
    s->GetPoints(anchors);
    if (anchors.size() < s->GetPointCount()) continue;
    int hot = -1;
    bool hit = s->HitHotPoint(x, y, &hot);
    // Drawings are searched only when no hot point was hit; after a hit the loop runs over an
    // empty list.
    for (const auto& d : hit ? std::vector<TarnDrawInfo::GraphDrawInfo>() : s->GetDrawInfo())
      hit = hit || NearDrawing(d, space.geometry, x, y);
    if (!hit) continue;
    s->OnAddPoint(x, y);  // a complete tool selects the hot point under the click, or none
    return {200, json{{"tool", (*it)->id}, {"hotPoint", s->GetSelectedHotPoint()}}};
  }
  return {200, json{{"tool", nullptr}, {"hotPoint", -1}}};
}

ApiResult ChartSession::SaveTools() const {
  json list = json::array();
  for (const auto& t : tools_) {
    json entry = ToolToJson(t->shape);
    for (const auto& kv : t->extras.items()) entry[kv.key()] = kv.value();
    // pane and hidden are written only when they differ from what LoadTools takes when the keys
    // are absent.
    if (t->pane != 0) entry["pane"] = t->pane;
    if (t->hidden) entry["hidden"] = true;
    list.push_back(std::move(entry));
  }
  return {200, json{{"tools", std::move(list)}}};
}

// A tools file; an entry may name its pane ("pane") and be hidden ("hidden": true).
ApiResult ChartSession::LoadTools(const json& request) {
  // The tool count is checked before parsing, so an oversized file is refused early.
  if (request.is_object() && request.contains("tools") && request["tools"].is_array() &&
      request["tools"].size() > limits_.tools)
    return ApiError(413, "at most " + std::to_string(limits_.tools) + " tools");
  ToolSet set;
  std::string error;
  json file = request;
  if (file.is_object()) file.erase("view");
  if (!set.Parse(file.dump(), "tools", &error)) return ApiError(400, error);
  std::vector<size_t> panes(set.Size(), 0);
  std::vector<bool> hidden(set.Size(), false);
  // Every entry's pane and hidden flag are read before tools_ is cleared, so a refused file leaves
  // the current tools in place.
  for (size_t i = 0; i < set.Size(); ++i) {
    const json& entry = file["tools"][i];
    if (!RequestPane(entry, &panes[i], &error))
      return ApiError(400, "tools: entry " + std::to_string(i + 1) + ": " + error);
    hidden[i] = entry.contains("hidden") && entry["hidden"].is_boolean() && entry["hidden"].get<bool>();
  }
  if (request.is_object() && request.contains("view") && !ApplyView(request, &error)) return ApiError(400, error);
  // A loaded file replaces every tool. Entries whose shape cannot be created are left out of both
  // the session and the answer.
  tools_.clear();
  json out = json::array();
  for (size_t i = 0; i < set.Size(); ++i) {
    int64_t id = 0;
    if (!AddTool(set.Create(i, *spaces_[panes[i]]->coord), set.Extras(i), panes[i], &id)) continue;
    FindTool(id)->hidden = hidden[i];
    out.push_back(ToolJson(*FindTool(id)));
  }
  return {200, json{{"tools", std::move(out)}}};
}

json ToolCatalogue() {
  json out = json::array();
  for (const ToolName& n : kToolNames) {
    // Each tool is made only to ask for its point count and is released at once; a type that
    // cannot be made reports 0 points.
    ITarnGraphShapeBase* tool = TarnGraphInterface::CreateGraphShape(n.type);
    const unsigned points = tool ? tool->GetPointCount() : 0;
    TarnGraphInterface::ReleaseGraphShape(tool);
    json row{{"type", static_cast<int>(n.type)},
             {"name", n.name},
             {"points", points},
             {"group", kToolGroupNames[static_cast<int>(n.group)]},
             {"label", n.label},
             {"tip", n.tip},
             {"icon", n.icon}};
    if (n.turn == IconTurn::kUpsideDown) row["iconTurn"] = "upside down";
    out.push_back(std::move(row));
  }
  return out;
}

json ToolGroups() {
  json out = json::array();
  for (const char* g : kToolGroupNames) out.push_back(g);
  return out;
}

}  // namespace abacor_host
