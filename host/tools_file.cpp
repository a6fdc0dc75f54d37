/*
 * Reads a JSON tools file into Entry records, turns each record back into a live tool, and draws
 * those tools as SVG over a price pane; ToolToJson goes the other way. Load reads the file and
 * hands the text to Parse. Parse checks the whole document through ParseEntry and replaces
 * entries_ only when every entry is accepted. Create builds one tool from an Entry by applying the
 * coordinate object, then styles, then type-specific settings, then anchors. Render does this for
 * each entry in turn, wraps it in an optional clip group and releases it before moving on.
 */
#include "tools_file.h"

#include <abacor/tool_settings.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "chart_coordinate.h"
#include "tool_names.h"

namespace abacor_host {

using nlohmann::json;
using TarnDrawInfo::TarnColor;

// Unset optionals mean the tool keeps its own default. Create calls a setter only for fields the
// file gave.
struct ToolSet::Entry {
  TARN_GRAPH_TYPE type = TARN_GRAPH_LINE_SEGMENT;
  // Each pair is (bar, price). A fractional bar is allowed; it later becomes the float x of a
  // TarnGraphPoint.
  std::vector<std::pair<double, double>> points, extraPoints;
  std::optional<TarnColor> color, fill, textColor;
  std::optional<int> width, style, fontSize;
  std::optional<std::string> text;
  // Empty means the tool keeps its own levels. Levels take effect only for Fibonacci time zones
  // and Fibonacci retracement; see ApplySettings.
  std::vector<double> levels;
  std::optional<enLineExtendDirection> extend;
  std::optional<bool> displayRatio, displayPrice;
  std::vector<std::pair<double, double>> clip;  // two opposite corners, or empty
  // Drawn only by OpenClip, so a label without a two-corner clip is stored but never shown.
  std::optional<std::string> label;
};

namespace {

// Casts to unsigned char before calling toupper, because passing a negative char to toupper is
// undefined.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Accepts three forms: a palette id, an array given as r, g, b with an optional a, or a hex
// string. Alpha defaults to 255 when absent. For example, [255, 128, 0] becomes
// GetColorByARGB(255, 255, 128, 0).
bool ParseColor(const json& j, TarnColor* out, std::string* why) {
  if (j.is_number_integer()) {
    *out = TarnDrawInfo::GetColorByID(static_cast<TarnDrawInfo::COLOR_TYPE>(j.get<int>()));
    return true;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    int c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number_integer()) break;
      c[i] = j[i].get<int>();
    }
    *out = TarnDrawInfo::GetColorByARGB(c[3], c[0], c[1], c[2]);
    return true;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    char* end = nullptr;
    // Only "#" plus six or nine characters is considered. Other lengths fall through to the error.
    if (s.size() == 7 || s.size() == 9) {
      unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
      // end must reach the terminator, so any non-hex character after "#" rejects the string.
      if (s[0] == '#' && *end == '\0') {
        // A six-digit value gets an opaque alpha byte appended. For example, "#ff8000" gives
        // 0xff8000 and then 0xff8000ff, so r=ff, g=80, b=00 and a=ff.
        if (s.size() == 7) v = (v << 8) | 0xFF;
        *out = TarnDrawInfo::GetColorByARGB(v & 0xFF, (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
        return true;
      }
    }
  }
  *why = "a colour is \"#rrggbb\", \"#rrggbbaa\", [r, g, b(, a)] or a palette id";
  return false;
}

// Appends to *out without clearing it, so a failure can leave earlier pairs behind. An empty list
// is accepted. Integer and floating-point numbers both pass.
bool ParsePoints(const json& j, std::vector<std::pair<double, double>>* out, std::string* why) {
  if (!j.is_array()) {
    *why = "points are a list of [bar, price] pairs";
    return false;
  }
  for (const json& p : j) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) {
      *why = "points are a list of [bar, price] pairs";
      return false;
    }
    out->emplace_back(p[0].get<double>(), p[1].get<double>());
  }
  return true;
}

// Matching is exact and case-sensitive: "Both" is rejected.
bool ParseExtend(const std::string& s, enLineExtendDirection* out) {
  struct Name {
    const char* name;
    enLineExtendDirection value;
  };
  static constexpr Name kNames[] = {{"none", LINE_EXTEND_NONE}, {"both", LINE_EXTEND_BOTH},
                                    {"up", LINE_EXTEND_UP},     {"down", LINE_EXTEND_DOWN},
                                    {"left", LINE_EXTEND_LEFT}, {"right", LINE_EXTEND_RIGHT}};
  for (const Name& n : kNames)
    if (s == n.name) {
      *out = n.value;
      return true;
    }
  return false;
}

// A missing key succeeds and leaves *out empty. A floating-point value such as 2.0 is rejected,
// because only JSON integers pass.
bool ParseInt(const json& j, const char* key, std::optional<int>* out, std::string* why) {
  if (!j.contains(key)) return true;
  if (!j[key].is_number_integer()) {
    *why = std::string("\"") + key + "\" is a whole number";
    return false;
  }
  *out = j[key].get<int>();
  return true;
}

// Unknown keys are ignored. Levels, extend and the two flags are stored for any tool type, even
// though only two types use them.
bool ParseSettings(const json& s, ToolSet::Entry* e, std::string* why) {
  if (!s.is_object()) {
    *why = "\"settings\" is an object";
    return false;
  }
  if (s.contains("levels")) {
    if (!s["levels"].is_array()) {
      *why = "\"levels\" is a list of numbers";
      return false;
    }
    for (const json& l : s["levels"]) {
      if (!l.is_number()) {
        *why = "\"levels\" is a list of numbers";
        return false;
      }
      e->levels.push_back(l.get<double>());
    }
  }
  if (s.contains("extend")) {
    enLineExtendDirection d{};
    if (!s["extend"].is_string() || !ParseExtend(s["extend"].get<std::string>(), &d)) {
      *why = "\"extend\" is none, both, up, down, left or right";
      return false;
    }
    e->extend = d;
  }
  // One loop serves both flags; the key text decides which optional receives the value.
  for (const char* key : {"displayRatio", "displayPrice"}) {
    if (!s.contains(key)) continue;
    if (!s[key].is_boolean()) {
      *why = std::string("\"") + key + "\" is true or false";
      return false;
    }
    (std::string(key) == "displayRatio" ? e->displayRatio : e->displayPrice) = s[key].get<bool>();
  }
  return true;
}

// Checks run in a fixed order and stop at the first failure, so the message names the first
// problem found. Keys not read here are ignored.
bool ParseEntry(const json& j, ToolSet::Entry* e, std::string* why) {
  if (!j.is_object() || !j.contains("type")) {
    *why = "an entry is an object with a \"type\"";
    return false;
  }
  const json& t = j["type"];
  // An integer type such as 4 becomes "4" and matches by value in ParseToolType. Any other JSON
  // type becomes "", which ParseToolType rejects.
  std::string typeText = t.is_string()           ? t.get<std::string>()
                         : t.is_number_integer() ? std::to_string(t.get<int>())
                                                 : "";
  if (!ParseToolType(typeText, &e->type)) {
    *why = "unknown tool type " + t.dump();
    return false;
  }
  if (!j.contains("points") || !ParsePoints(j["points"], &e->points, why)) {
    // When "points" is missing, ParsePoints never ran and why is still empty. When ParsePoints did
    // run and fail, its own message is kept.
    if (why->empty()) *why = "\"points\" is missing";
    return false;
  }
  if (j.contains("extraPoints") && !ParsePoints(j["extraPoints"], &e->extraPoints, why)) return false;
  struct ColorKey {
    const char* key;
    // A pointer to member lets a single loop fill color, fill and textColor from their keys.
    std::optional<TarnColor> ToolSet::Entry::*field;
  };
  for (const ColorKey& c : {ColorKey{"color", &ToolSet::Entry::color}, ColorKey{"fill", &ToolSet::Entry::fill},
                            ColorKey{"textColor", &ToolSet::Entry::textColor}}) {
    if (!j.contains(c.key)) continue;
    TarnColor colour{};
    if (!ParseColor(j[c.key], &colour, why)) return false;
    e->*c.field = colour;
  }
  if (!ParseInt(j, "width", &e->width, why) || !ParseInt(j, "style", &e->style, why) ||
      !ParseInt(j, "fontSize", &e->fontSize, why))
    return false;
  if (j.contains("clip")) {
    // Any ParsePoints message is replaced with one specific to clip. Exactly two corners are
    // required, so [] or three pairs fail here.
    if (!ParsePoints(j["clip"], &e->clip, why) || e->clip.size() != 2) {
      *why = "\"clip\" is two opposite corners [[bar, price], [bar, price]]";
      return false;
    }
  }
  if (j.contains("label")) {
    if (!j["label"].is_string()) {
      *why = "\"label\" is a string";
      return false;
    }
    e->label = j["label"].get<std::string>();
  }
  if (j.contains("text")) {
    if (!j["text"].is_string()) {
      *why = "\"text\" is a string";
      return false;
    }
    e->text = j["text"].get<std::string>();
  }
  return !j.contains("settings") || ParseSettings(j["settings"], e, why);
}

// index is the level's position in the list. With whole set, each level is rounded by lround, so
// 2.6 becomes 3. Otherwise it is narrowed to float, so 0.382 becomes 0.382f.
std::vector<stSingleLineDrawParams> LevelParams(const std::vector<double>& levels, bool whole) {
  std::vector<stSingleLineDrawParams> params;
  for (size_t i = 0; i < levels.size(); ++i) {
    stSingleLineDrawParams p;
    p.index = static_cast<int32_t>(i);
    if (whole)
      p.SetIntLevel(static_cast<int32_t>(std::lround(levels[i])));
    else
      p.SetFloatLevel(static_cast<float>(levels[i]));
    params.push_back(p);
  }
  return params;
}

// Read, change, write: the current settings are fetched first, so any field the file left out
// keeps the tool's value. Types other than the two handled here are left untouched.
void ApplySettings(ITarnGraphShapeBase* tool, const ToolSet::Entry& e) {
  if (e.type == TARN_GRAPH_COMPLEX_FIB_TIME_ZONE) {
    stFibTimeZoneSettings s;
    tool->GetToolSettings(&s);
    // Fibonacci time zones take whole-number levels.
    if (!e.levels.empty()) s.SetLineParams(LevelParams(e.levels, true));
    if (e.extend) s.SetExtendDirection(*e.extend);
    tool->SetToolSettings(&s);
  }
  if (e.type == TARN_GRAPH_COMPLEX_GOLDEN_SECTION) {
    stGoldenSectionSettings s;
    tool->GetToolSettings(&s);
    if (!e.levels.empty()) s.SetLineParams(LevelParams(e.levels, false));
    if (e.extend) s.SetExtendDirection(*e.extend);
    if (e.displayRatio) s.SetDisplayRatio(*e.displayRatio);
    if (e.displayPrice) s.SetDisplayPrice(*e.displayPrice);
    tool->SetToolSettings(&s);
  }
}

// Bar goes into x as a float and price into y unchanged. The time is derived from the bar through
// the coordinate object rather than read from the file.
std::vector<TarnGraphPoint> ToGraphPoints(const std::vector<std::pair<double, double>>& pts, ChartCoordinate& coord) {
  std::vector<TarnGraphPoint> out;
  for (const auto& p : pts) {
    TarnGraphPoint g;
    g.x = static_cast<float>(p.first);
    g.y = p.second;
    coord.BarToTime(g.x, &g.time);
    out.push_back(g);
  }
  return out;
}

// A tool with a clip box draws only inside it, under its label, and keeps its texts inside it.
bool OpenClip(SvgWriter& svg, const PaneGeometry& pane, const ToolSet::Entry& e, size_t index, DrawRenderer& renderer) {
  // Resets the text bounds to the plot on every call, so the clip box of the previous tool does
  // not limit the next one.
  renderer.SetTextBounds(pane.Plot());
  // Without two corners nothing is opened and false is returned, so Render does not close a group.
  if (e.clip.size() != 2) return false;
  // The corners may be given in either order. min and fabs normalise them, so [[5500, 40], [5400,
  // 30]] gives the same box as the reverse.
  const double x0 = pane.BarToX(e.clip[0].first), x1 = pane.BarToX(e.clip[1].first);
  const double y0 = pane.ValueToY(e.clip[0].second), y1 = pane.ValueToY(e.clip[1].second);
  renderer.SetTextBounds({std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
  // The id is the entry index, so each entry in one Render call gets a distinct clip id.
  const std::string id = "tool" + std::to_string(index);
  svg.ClipRect(id, std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
  // The border and label are written before the group opens, so they are not clipped themselves.
  svg.Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0),
           "fill=\"none\" stroke=\"#2a3038\" stroke-width=\"1\"");
  if (e.label)
    svg.Text(std::min(x0, x1) + 3, std::min(y0, y1) + 10, *e.label,
             "fill=\"#6f7a85\" font-size=\"8\" font-family=\"DejaVu Sans, sans-serif\"");
  svg.OpenGroup("clip-path=\"url(#" + id + ")\"");
  return true;
}

}  // namespace

// Returns the first row of kToolNames that matches. An empty string is rejected up front, because
// strtol on "" leaves end at the terminator and the text would count as the number 0.
bool ParseToolType(const std::string& text, TARN_GRAPH_TYPE* type) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // Numeric only when the whole text is a base-10 integer. "4x" is treated as a name and then
  // fails.
  const bool numeric = *end == '\0';
  const std::string upper = Upper(text);
  for (const ToolName& n : kToolNames) {
    // A number matches only a value present in the table. A name matches with or without the
    // "TARN_GRAPH_" prefix.
    const bool match = numeric ? v == n.type : (upper == n.name || "TARN_GRAPH_" + upper == n.name);
    if (match) {
      *type = n.type;
      return true;
    }
  }
  return false;
}

// Exposes the file-local colour parser under a name visible outside this file.
bool ParseToolColor(const json& j, TarnColor* out, std::string* why) { return ParseColor(j, out, why); }

// Returns "" for a value with no row. ToolToJson then writes the number instead.
const char* ToolTypeName(int32_t value) {
  for (const ToolName& n : kToolNames)
    if (n.type == value) return n.name;
  return "";
}

ToolSet::ToolSet() = default;
ToolSet::~ToolSet() = default;
size_t ToolSet::Size() const { return entries_.size(); }

// Binary mode reads the bytes unchanged. Every error is prefixed with the path.
bool ToolSet::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the tools file";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path, error);
}

bool ToolSet::Parse(const std::string& text, const std::string& source, std::string* error) {
  // The third argument turns off exceptions, so bad JSON comes back as a discarded value instead
  // of throwing.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    *error = source + ": not valid JSON";
    return false;
  }
  if (!doc.is_object() || !doc.contains("tools") || !doc["tools"].is_array()) {
    *error = source + ": expected an object with a \"tools\" list";
    return false;
  }
  // Entries are built into a local vector and swapped in only after all of them pass. A failed
  // Parse therefore leaves the previous set intact.
  std::vector<std::unique_ptr<Entry>> entries;
  for (size_t i = 0; i < doc["tools"].size(); ++i) {
    auto e = std::make_unique<Entry>();
    std::string why;
    if (!ParseEntry(doc["tools"][i], e.get(), &why)) {
      *error = source + ": entry " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    entries.push_back(std::move(e));
  }
  entries_ = std::move(entries);
  return true;
}

// The caller owns the returned tool. Null is returned for an out-of-range index and also when
// CreateGraphShape yields nothing. Styles and settings are applied before the anchors are set.
ITarnGraphShapeBase* ToolSet::Create(size_t index, ChartCoordinate& coord) const {
  if (index >= entries_.size()) return nullptr;
  const Entry& e = *entries_[index];
  ITarnGraphShapeBase* tool = TarnGraphInterface::CreateGraphShape(e.type);
  if (!tool) return nullptr;
  tool->SetCoordinate(&coord);
  if (e.color) tool->SetLineColor(*e.color);
  if (e.fill) tool->SetFillColor(*e.fill);
  if (e.textColor) tool->SetTextColor(*e.textColor);
  if (e.width) tool->SetLineWidth(*e.width);
  if (e.style) tool->SetLineStyle(*e.style);
  if (e.fontSize) tool->SetFontSize(*e.fontSize);
  if (e.text) tool->SetText(*e.text);
  ApplySettings(tool, e);
  tool->SetPoints(ToGraphPoints(e.points, coord));
  if (!e.extraPoints.empty()) tool->SetExtraPoints(ToGraphPoints(e.extraPoints, coord));
  return tool;
}

// Returns an empty object for a bad index. Only keys the entry actually has are included.
json ToolSet::Extras(size_t index) const {
  json out = json::object();
  if (index >= entries_.size()) return out;
  const Entry& e = *entries_[index];
  auto pairs = [](const std::vector<std::pair<double, double>>& pts) {
    json list = json::array();
    for (const auto& p : pts) list.push_back(json::array({p.first, p.second}));
    return list;
  };
  if (!e.extraPoints.empty()) out["extraPoints"] = pairs(e.extraPoints);
  if (!e.clip.empty()) out["clip"] = pairs(e.clip);
  if (e.label) out["label"] = *e.label;
  return out;
}

// One coordinate object and one renderer serve every tool. Each tool is created, drawn and
// released before the next, and entries that fail to create are skipped.
void ToolSet::Render(SvgWriter& svg, const PaneGeometry& pane, const std::vector<Bar>& bars,
                     const Palette& palette) const {
  ChartCoordinate coord(pane, bars);
  DrawRenderer renderer(svg, pane, palette);
  for (size_t i = 0; i < entries_.size(); ++i) {
    ITarnGraphShapeBase* tool = Create(i, coord);
    if (!tool) continue;
    const bool clipped = OpenClip(svg, pane, *entries_[i], i, renderer);
    for (const auto& info : tool->GetDrawInfo()) renderer.Render(info);
    TarnGraphInterface::ReleaseGraphShape(tool);
    // The clip group is closed only when OpenClip opened one, which keeps the SVG groups balanced.
    if (clipped) svg.CloseGroup();
  }
}

namespace {

// "#rrggbbaa" for an explicit colour, the palette id otherwise (0: no colour).
json ColorText(const TarnColor& c) {
  if (!c.useValue) return static_cast<int>(c.colorId);
  char buf[16];
  const uint32_t v = c.colorValue;
  // The lowest byte of colorValue fills the first hex pair and the highest byte fills the last.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF);
  return buf;
}

// LINE_EXTEND_NONE and any value not listed here both come out as "none".
const char* ExtendName(enLineExtendDirection d) {
  switch (d) {
    case LINE_EXTEND_BOTH: return "both";
    case LINE_EXTEND_UP: return "up";
    case LINE_EXTEND_DOWN: return "down";
    case LINE_EXTEND_LEFT: return "left";
    case LINE_EXTEND_RIGHT: return "right";
    default: return "none";
  }
}

json Levels(const std::vector<stSingleLineDrawParams>& params, bool whole) {
  json out = json::array();
  // Written as integers for the time-zone case and as floats otherwise, matching how LevelParams
  // reads them in.
  for (const auto& p : params) out.push_back(whole ? json(p.GetIntLevel()) : json(p.GetFloatLevel()));
  return out;
}

json ToolSettingsJson(ITarnGraphShapeBase* tool) {
  if (tool->GetGraphType() == TARN_GRAPH_COMPLEX_FIB_TIME_ZONE) {
    stFibTimeZoneSettings s;
    tool->GetToolSettings(&s);
    return {{"levels", Levels(s.GetLineParams(), true)}, {"extend", ExtendName(s.GetExtendDirection())}};
  }
  if (tool->GetGraphType() == TARN_GRAPH_COMPLEX_GOLDEN_SECTION) {
    stGoldenSectionSettings s;
    tool->GetToolSettings(&s);
    return {{"levels", Levels(s.GetLineParams(), false)},
            {"extend", ExtendName(s.GetExtendDirection())},
            {"displayRatio", s.GetDispLayRatio()},
            {"displayPrice", s.GetDisplayPrice()}};
  }
  // Null tells ToolToJson to leave "settings" out entirely.
  return nullptr;
}

}  // namespace

// Writes every style, including defaults, but only the x and y of each anchor; the time is
// dropped. Extra points, clip and label are not written here; Extras supplies them for entries
// loaded from a file.
json ToolToJson(ITarnGraphShapeBase* tool) {
  std::vector<TarnGraphPoint> anchors;
  tool->GetPoints(anchors);
  json points = json::array();
  for (const TarnGraphPoint& p : anchors) points.push_back(json::array({p.x, p.y}));
  const char* name = ToolTypeName(tool->GetGraphType());
  // The type is written by name when it has a row in the table, otherwise as its number.
  // ParseToolType accepts either form.
  json out{{"type", name[0] ? json(name) : json(static_cast<int>(tool->GetGraphType()))},
           {"points", std::move(points)},
           {"color", ColorText(tool->GetLineColor())},
           {"fill", ColorText(tool->GetFillColor())},
           {"textColor", ColorText(tool->GetTextColor())},
           {"width", tool->GetLineWidth()},
           {"style", tool->GetLineStyle()},
           {"fontSize", tool->GetFontSize()}};
  // Text is written only when non-empty.
  if (!tool->GetText().empty()) out["text"] = tool->GetText();
  json settings = ToolSettingsJson(tool);
  if (!settings.is_null()) out["settings"] = std::move(settings);
  return out;
}

}  // namespace abacor_host
