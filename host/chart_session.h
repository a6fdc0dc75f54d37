#pragma once
// One browser page's chart: formula panes with their calculators, drawing
// tools on any pane, and the JSON requests that work on them. Every request
// is answered with an HTTP status and a JSON body; nothing here touches the
// file system.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <abacor/abacor.h>
#include <nlohmann/json.hpp>

#include "chart_coordinate.h"
#include "csv_provider.h"
#include "draw_renderer.h"
#include "formula_runner.h"

namespace abacor_host {

struct SessionLimits {
  size_t formulaBytes = 16 * 1024;
  size_t panes = 8;
  size_t params = 16;
  size_t tools = 200;
  size_t outputs = 64;           // outputs of one pane's formula
  size_t sessionOutputs = 128;   // outputs of all panes together
  size_t answerValues = 250000;  // outputs x bars in one render answer
  int64_t blankBars = 500;       // empty bar slots a view may show after the last bar
  int64_t marginBars = 2000;     // bars an answer may carry on either side of the view
};

struct ApiResult {
  int status = 200;
  nlohmann::json body;
};

// {"error": message} with a status.
ApiResult ApiError(int status, const std::string& message);

class ChartSession {
 public:
  ChartSession(CsvBarProvider& bars, SessionLimits limits);
  ~ChartSession();
  ChartSession(const ChartSession&) = delete;
  ChartSession& operator=(const ChartSession&) = delete;

  // Requests work under the session's own lock; the server takes it.
  std::mutex& Lock() { return mutex_; }

  ApiResult Describe() const;
  // Compiles a formula into pane `index` (== pane count appends one).
  ApiResult SetPane(size_t index, const nlohmann::json& request);
  ApiResult DeletePane(size_t index);
  // Calculates what the view newly shows and returns every pane's records and the tools'.
  ApiResult Render(const nlohmann::json& request);

  ApiResult CreateTool(const nlohmann::json& request);
  ApiResult DeleteTool(int64_t id);
  ApiResult GetTool(int64_t id);
  // Changes a tool's look: {"color": "#rrggbb", "width": 1..10, "style": 0..5, "hidden": bool}.
  ApiResult StyleTool(int64_t id, const nlohmann::json& request);
  // Mouse input for a tool: "click" (OnAddPoint), "preview" (OnPreviewPoint) or "drag" (OnDrag).
  ApiResult ToolInput(int64_t id, const std::string& action, const nlohmann::json& request);
  // The tool under a pixel (a hot point first, then a drawn line), selected for dragging.
  ApiResult Pick(const nlohmann::json& request);
  ApiResult SaveTools() const;
  ApiResult LoadTools(const nlohmann::json& request);
  // Pane `index`'s formula and parameters as compiled; false when there is no such pane.
  bool PaneFormula(size_t index, std::string* formula, std::vector<std::pair<std::string, float>>* params) const;

 private:
  struct Pane;
  struct Tool;
  // A pane's place on the page and its coordinate object (one per pane slot, kept for the
  // session's life so that tools may point at it).
  struct Space {
    PaneGeometry geometry;
    std::unique_ptr<ChartCoordinate> coord;
  };
  // The bars a view shows and those its answer carries.
  struct Span {
    int32_t first = 0, last = 0;  // the view; last may lie past the last bar (blank slots)
    int32_t from = 0, to = 0;     // the bars whose records the answer carries
  };
  // Reads the request's "view", calculates what it needs and sets every pane's geometry.
  bool ApplyView(const nlohmann::json& request, std::string* error);
  bool CalculatePane(Pane& pane, int32_t last, int32_t* computed);
  // The pane's value range over the bars in view, its candles included; false when it has none.
  bool ValueRange(Pane& pane, int32_t first, int32_t last, double* lo, double* hi);
  // The price pane's candles, when its formula draws none.
  void EnsureCandles(Pane& pane, bool pricePane);
  nlohmann::json ToolJson(Tool& tool);
  nlohmann::json PaneJson(Pane& pane, const Space& space);
  Tool* FindTool(int64_t id);
  bool AddTool(ITarnGraphShapeBase* shape, nlohmann::json extras, size_t pane, int64_t* id);
  // The pane a request names ("pane", 0 when absent), which must exist; false with a message.
  bool RequestPane(const nlohmann::json& request, size_t* pane, std::string* error) const;
  size_t PaneSlots() const { return std::max<size_t>(1, panes_.size()); }

  std::mutex mutex_;
  CsvBarProvider& bars_;
  SessionLimits limits_;
  Palette palette_;
  std::vector<std::unique_ptr<Pane>> panes_;
  std::vector<std::unique_ptr<Tool>> tools_;
  std::vector<std::unique_ptr<Space>> spaces_;
  int64_t nextToolId_ = 1;
  Span span_;
};

// Every tool type: {"type": value, "name": enumerator, "points": anchors to place, "group",
// "label", "tip", "icon", "iconTurn"}, and the toolbar's group names in order.
nlohmann::json ToolCatalogue();
nlohmann::json ToolGroups();

}  // namespace abacor_host
