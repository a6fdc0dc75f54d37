// The chart server's session as the page drives it: panes, incremental
// calculation, tools placed and dragged with pixels, tools files, limits.
#include "chart_session.h"
#include "session_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

namespace {

using abacor_host::ChartSession;
using nlohmann::json;

class ChartSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // ASSERT_TRUE inside SetUp ends the test before its body runs when the file cannot be read,
    // and the provider's error text is printed with the failure.
    ASSERT_TRUE(bars_.Load(std::string(ABACOR_TEST_DATA) + "/daily-ohlcv.csv", &error)) << error;
  }
  // Builds the view the page sends: bars first through last and a plot rectangle starting at x 10,
  // y 20, 800 by 400 pixels. The tool tests invert these same numbers by hand, so changing them
  // here breaks their expected bars and prices.
  static json View(int first, int last) {
    return {
        {"view",
         {{"first", first}, {"last", last}, {"plot", {{"left", 10}, {"top", 20}, {"width", 800}, {"height", 400}}}}}};
  }
  // MA(CLOSE, n) at a bar, as a plain sum.
  double Ma(size_t bar, size_t n) const {
    double sum = 0;
    // Sums the n closes ending at bar, so bar must be at least n - 1 or the size_t index wraps;
    // the callers stay at bar 100 and beyond with n of 7 or less.
    for (size_t k = 0; k < n; ++k) sum += bars_.Bars()[bar - k].close;
    return sum / static_cast<double>(n);
  }
  abacor_host::CsvBarProvider bars_;
};

TEST_F(ChartSessionTest, PanesCompileOrExplainWhereTheMistakeIs) {
  ChartSession s(bars_, {});
  // Parameters come as a list of name and value objects; N is given 5 here, so M is a five-bar
  // average.
  EXPECT_EQ(s.SetPane(0, {{"formula", "M:MA(CLOSE,N);"}, {"params", {{{"name", "N"}, {"value", 5}}}}}).status, 200);
  auto bad = s.SetPane(1, {{"formula", "X:MA(CLOSE,5)+;"}});
  // 422 is kept for formulas that do not compile, and the body then carries a message and the
  // place of the mistake.
  EXPECT_EQ(bad.status, 422);
  EXPECT_FALSE(bad.body["error"].get<std::string>().empty());
  EXPECT_EQ(bad.body["compile"]["line"], 1);
  // The formula breaks at the "+" that is followed only by ";". That "+" is the 14th character, so
  // the 1-based column is at least 14, and on the first line the 0-based offset is the column
  // minus one.
  EXPECT_GE(bad.body["compile"]["column"].get<int>(), 14);
  EXPECT_EQ(bad.body["compile"]["offset"].get<int>(), bad.body["compile"]["column"].get<int>() - 1);
  EXPECT_EQ(s.Describe().body["panes"].size(), 1u);  // a failed pane is not added
  // With one pane present, index 1 would append but 5 leaves a gap, so it is refused as not found
  // rather than added; a formula that is not a string is a malformed request, 400.
  EXPECT_EQ(s.SetPane(5, {{"formula", "X:C;"}}).status, 404);
  EXPECT_EQ(s.SetPane(1, {{"formula", 5}}).status, 400);
  EXPECT_EQ(s.DeletePane(3).status, 404);
}

TEST_F(ChartSessionTest, TextsOutOfTheEngineArriveAsUtf8) {
  ChartSession s(bars_, {});
  ASSERT_EQ(s.SetPane(0, {{"formula", "\xe5\x9d\x87\xe7\xba\xbf:MA(CLOSE,2);DRAWTEXT(CLOSE>0,CLOSE,'\xe9\xab\x98');"}})
                .status,
            200);
  // A view of bars 10 and 11 gives each series and each text list two entries, one per bar.
  auto r = s.Render(View(10, 11));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body["panes"][0]["outputs"][0]["name"], "\xe5\x9d\x87\xe7\xba\xbf");  // the output name
  // Candles first (the price pane's formula draws none), then the line, then the texts.
  EXPECT_TRUE(r.body["panes"][0]["candles"].get<bool>());
  // Both bars satisfy CLOSE>0, so DRAWTEXT yields two items; each carries its text and an "at"
  // pair of the bar index as a number and the price.
  const json& texts = r.body["panes"][0]["drawings"][2]["texts"][0]["items"];
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]["text"], "\xe9\xab\x98");
  EXPECT_EQ(texts[0]["at"], json::array({10.0, bars_.Bars()[10].close}));
  // A mistake on the second line after two Chinese characters: the offset counts characters.
  auto bad = s.SetPane(0, {{"formula", "A:C;\n\xe5\x9d\x87\xe7\xba\xbf:MA(CLOSE,2)+;"}});
  // The second line starts after "A:C;\n", five characters, so its offset is 5 plus the column
  // minus one. Counting from the line start, the two characters, ":" and "MA(CLOSE,2)" put the "+"
  // at column 15, offset 19; counted in bytes each character would take several places and the
  // offset would be larger.
  ASSERT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body["compile"]["line"], 2);
  EXPECT_EQ(bad.body["compile"]["offset"].get<int>(), 5 + bad.body["compile"]["column"].get<int>() - 1);
  EXPECT_EQ(bad.body["compile"]["offset"], 5 + 14);  // the "+" after the two characters and 12 more
}

// The page's JSON follows the command line's rule: what is not finite is null.
TEST_F(ChartSessionTest, ValuesThatAreNotFiniteAreNullInTheAnswer) {
  ChartSession s(bars_, {});
  // LN(0) is minus infinity and -LN(0) plus infinity, so every value of both outputs is not
  // finite.
  ASSERT_EQ(s.SetPane(0, {{"formula", "B:LN(0); C1:-LN(0);"}}).status, 200);
  auto r = s.Render(View(10, 11));
  ASSERT_EQ(r.status, 200);
  // The dump is searched for "inf" and then parsed back, so the check covers both the text the
  // page receives and the values it reads from it.
  const std::string text = r.body.dump();
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  const json back = json::parse(text);
  EXPECT_EQ(back["panes"][0]["outputs"][0]["values"], json::array({nullptr, nullptr}));
  EXPECT_EQ(back["panes"][0]["outputs"][1]["values"], json::array({nullptr, nullptr}));
}

// computed[0] is how many bars pane 0 calculated during that render. Bars 0 to 99 cost 100, 100 to
// 199 only the 100 new ones, and 50 to 150 nothing; a fresh session asked for 100 to 199 computes
// 200, so its calculation starts at bar 0 and runs to the view's end. The incremental and direct
// answers must match exactly, and both must match the plain average within 1e-9.
TEST_F(ChartSessionTest, ScrollingCalculatesOnlyTheNewBarsAndAgreesWithAPlainLoop) {
  ChartSession scrolled(bars_, {}), direct(bars_, {});
  for (ChartSession* s : {&scrolled, &direct}) ASSERT_EQ(s->SetPane(0, {{"formula", "M:MA(CLOSE,5);"}}).status, 200);
  auto a = scrolled.Render(View(0, 99));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["computed"][0], 100);
  auto b = scrolled.Render(View(100, 199));
  EXPECT_EQ(b.body["computed"][0], 100);
  EXPECT_EQ(scrolled.Render(View(50, 150)).body["computed"][0], 0);  // already calculated
  auto c = direct.Render(View(100, 199));
  EXPECT_EQ(c.body["computed"][0], 200);
  const json& got = b.body["panes"][0]["outputs"][0]["values"];
  ASSERT_EQ(got.size(), 100u);
  for (size_t k = 0; k < 100; ++k) {
    EXPECT_NEAR(got[k].get<double>(), Ma(100 + k, 5), 1e-9) << k;
    EXPECT_EQ(got[k], c.body["panes"][0]["outputs"][0]["values"][k]);
  }
  // The curve record (after the candles) joins the same values.
  const json& line = b.body["panes"][0]["drawings"][1]["curves"][0]["items"][0]["points"];
  // Each point is [bar, value]; the first point of the curve is bar 100, the first bar of the
  // view.
  EXPECT_EQ(line.size(), 100u);
  EXPECT_NEAR(line[0][1].get<double>(), Ma(100, 5), 1e-9);
}

TEST_F(ChartSessionTest, ViewsAreCheckedAndClipped) {
  ChartSession s(bars_, {});
  ASSERT_EQ(s.SetPane(0, {{"formula", "K:DRAWKLINE(HIGH,OPEN,LOW,CLOSE);"}}).status, 200);
  // A body without "view" and a view whose first bar lies after its last are both refused as
  // malformed.
  EXPECT_EQ(s.Render(json::object()).status, 400);
  EXPECT_EQ(s.Render(View(20, 10)).status, 400);
  // The requested end, 9999, lies far past the file; "last" is cut to the final bar plus the
  // allowed blank slots, while "to" names the final real bar.
  auto r = s.Render(View(5540, 9999));
  ASSERT_EQ(r.status, 200);
  // A view may show blank slots after the last bar, up to a limit; the answer's bars end at the last.
  EXPECT_EQ(r.body["last"], 5549 + abacor_host::SessionLimits{}.blankBars);
  EXPECT_EQ(r.body["to"], 5549);
  // candles is false because the formula draws its candles with DRAWKLINE, so the session adds
  // none of its own.
  EXPECT_FALSE(r.body["panes"][0]["candles"].get<bool>());  // the formula draws its own
  // The price range covers the candles with a margin.
  double lo = 1e300, hi = -1e300;
  // Scans the ten bars of the view, 5540 to 5549, for the lowest low and highest high that min and
  // max must enclose.
  for (size_t b = 5540; b < 5550; ++b) lo = std::min(lo, bars_.Bars()[b].low), hi = std::max(hi, bars_.Bars()[b].high);
  EXPECT_LT(r.body["panes"][0]["min"].get<double>(), lo);
  EXPECT_GT(r.body["panes"][0]["max"].get<double>(), hi);
  // Each bar's own range comes too, so that the page can fit any view: here the candle's low and high.
  const json& lows = r.body["panes"][0]["lo"];
  // lo and hi hold one entry per real bar of the answer, ten here; the blank slots after the end
  // get none.
  ASSERT_EQ(lows.size(), 10u);
  for (size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(lows[k], bars_.Bars()[5540 + k].low) << k;
    EXPECT_EQ(r.body["panes"][0]["hi"][k], bars_.Bars()[5540 + k].high) << k;
  }
}

TEST_F(ChartSessionTest, ASegmentIsPlacedByTwoClicksAndDraggedByItsPoint) {
  ChartSession s(bars_, {});
  ASSERT_EQ(s.SetPane(0, {{"formula", "K:DRAWKLINE(HIGH,OPEN,LOW,CLOSE);"}}).status, 200);
  auto r = s.Render(View(5450, 5549));
  // The min and max of this render set the price axis that the clicks below are read against.
  const double lo = r.body["panes"][0]["min"], hi = r.body["panes"][0]["max"];
  // The page's mapping: 100 bars over 800 pixels from x = 10, prices over 400 pixels from y = 20.
  auto bar = [](double x) { return (x - 10) / 8.0 - 0.5 + 5450; };
  // Inverts View's mapping: 100 bars share 800 pixels, 8 per bar, each centred in its slot, so x
  // 102 gives 92 / 8 - 0.5 = 11, bar 5461. Price runs from max at y 20 down to min at y 420, so y
  // 300 lies 70 percent of the range below max.
  auto price = [&](double y) { return hi - (y - 20) / 400.0 * (hi - lo); };
  auto tool = s.CreateTool({{"type", "line_segment"}});
  ASSERT_EQ(tool.status, 200);
  const int64_t id = tool.body["id"];
  json click = View(5450, 5549);
  click["x"] = 102, click["y"] = 300;
  // The first click only starts the segment, so result is false; the second, at bar 5511,
  // completes it and returns both points in bars and prices.
  EXPECT_FALSE(s.ToolInput(id, "click", click).body["result"].get<bool>());
  click["x"] = 502, click["y"] = 100;
  auto placed = s.ToolInput(id, "click", click);
  EXPECT_TRUE(placed.body["complete"].get<bool>());
  ASSERT_EQ(placed.body["points"].size(), 2u);
  EXPECT_NEAR(placed.body["points"][0][0].get<double>(), bar(102), 1e-3);
  EXPECT_NEAR(placed.body["points"][0][1].get<double>(), price(300), 1e-6 * hi);
  EXPECT_NEAR(placed.body["points"][1][0].get<double>(), bar(502), 1e-3);
  EXPECT_FALSE(placed.body["drawings"].empty());

  json pick = View(5450, 5549);
  // One pixel off the second end, which sits at 502 and 100, so the pick reports that end as
  // hotPoint 1, its index among the points.
  pick["x"] = 503, pick["y"] = 101;
  auto picked = s.Pick(pick);
  EXPECT_EQ(picked.body["tool"], id);
  EXPECT_EQ(picked.body["hotPoint"], 1);
  json drag = View(5450, 5549);
  drag["fromX"] = 503, drag["fromY"] = 101, drag["toX"] = 702, drag["toY"] = 60;
  // The grabbed end is expected at the bar and price under toX and toY, bar(702), not at its old
  // place shifted by the 199-pixel move, which would land an eighth of a bar short.
  auto dragged = s.ToolInput(id, "drag", drag);
  EXPECT_TRUE(dragged.body["result"].get<bool>());
  EXPECT_NEAR(dragged.body["points"][1][0].get<double>(), bar(702), 1e-3);
  EXPECT_NEAR(dragged.body["points"][1][1].get<double>(), price(60), 1e-6 * hi);
  EXPECT_NEAR(dragged.body["points"][0][0].get<double>(), bar(102), 1e-3);  // the other end stays

  // The body of the line (its middle) picks the whole tool; a drag moves both ends.
  pick["x"] = 402, pick["y"] = 180;
  // 402 and 180 is the midpoint of the ends at 102,300 and 702,60, so the pick hits the body and
  // hotPoint is -1.
  picked = s.Pick(pick);
  EXPECT_EQ(picked.body["tool"], id);
  EXPECT_EQ(picked.body["hotPoint"], -1);
  drag["fromX"] = 402, drag["fromY"] = 180, drag["toX"] = 442, drag["toY"] = 180;
  // A 40-pixel move to the right is five bars, so both ends shift by it: 102 to 142 and 702 to
  // 742.
  dragged = s.ToolInput(id, "drag", drag);
  EXPECT_NEAR(dragged.body["points"][0][0].get<double>(), bar(142), 1e-3);
  EXPECT_NEAR(dragged.body["points"][1][0].get<double>(), bar(742), 1e-3);
  // The plot's bottom-left corner lies far from the segment, so no tool is picked and "tool" is
  // null.
  pick["x"] = 10, pick["y"] = 410;
  EXPECT_TRUE(s.Pick(pick).body["tool"].is_null());
}

TEST_F(ChartSessionTest, ToolsFilesRoundTripThroughSaveAndLoad) {
  ChartSession s(bars_, {}), t(bars_, {});
  // Three tools of different kinds: a named type with colour and width, one with settings, and one
  // with seven points plus extraPoints and a label, so that each part is shown to survive a save.
  const json file = json::parse(R"({"tools": [
        {"type": "TARN_GRAPH_LINE_RAY", "points": [[5400, 30.5], [5500, 35.0]], "color": "#ff8000", "width": 2},
        {"type": "complex_golden_section", "points": [[5300, 40], [5420, 50]],
         "settings": {"levels": [0, 0.5, 1], "extend": "right", "displayRatio": true, "displayPrice": false}},
        {"type": "triple_bottom", "points": [[1,1],[2,2],[3,1],[4,2],[5,1],[6,2],[7,1]], "extraPoints": [[8, 3], [9, 4]],
         "label": "x"}]})");
  ASSERT_EQ(s.LoadTools(file).status, 200);
  auto saved = s.SaveTools();
  ASSERT_EQ(saved.status, 200);
  ASSERT_EQ(saved.body["tools"].size(), 3u);
  EXPECT_EQ(saved.body["tools"][0]["type"], "TARN_GRAPH_LINE_RAY");
  // A colour given as #rrggbb comes back with an alpha of ff appended.
  EXPECT_EQ(saved.body["tools"][0]["color"], "#ff8000ff");
  EXPECT_EQ(saved.body["tools"][0]["width"], 2);
  EXPECT_EQ(saved.body["tools"][1]["settings"]["extend"], "right");
  EXPECT_EQ(saved.body["tools"][1]["settings"]["levels"].size(), 3u);
  EXPECT_EQ(saved.body["tools"][2]["extraPoints"], json::parse("[[8, 3], [9, 4]]"));
  // t starts from s's saved file. The marker added to s afterwards never reaches t, so t's save
  // must equal the three-tool file exactly.
  ASSERT_EQ(t.LoadTools(saved.body).status, 200);
  auto marker = s.CreateTool({{"type", "marker_text"}, {"text", "note"}, {"color", "#00ff00"}, {"width", 3}});
  ASSERT_EQ(marker.status, 200);
  // marker_text is created with no points; its text, colour and width are kept and saved as the
  // fourth tool.
  EXPECT_EQ(marker.body["points"].size(), 0u);
  const json last = s.SaveTools().body["tools"][3];
  EXPECT_EQ(last["text"], "note");
  EXPECT_EQ(last["color"], "#00ff00ff");
  EXPECT_EQ(last["width"], 3);
  EXPECT_EQ(t.SaveTools().body, saved.body);
  // Points are saved as floating-point numbers even when the file wrote them as integers.
  EXPECT_EQ(saved.body["tools"][0]["points"], json::parse("[[5400.0, 30.5], [5500.0, 35.0]]"));
}

TEST_F(ChartSessionTest, LimitsAndUnknownThings) {
  // Small limits so that each can be hit with a few calls: two tools, formulas of 20 bytes, one
  // pane.
  abacor_host::SessionLimits limits;
  limits.tools = 2;
  limits.formulaBytes = 20;
  limits.panes = 1;
  ChartSession s(bars_, limits);
  // 21 bytes is one over the formula limit, so it is refused with 413.
  EXPECT_EQ(s.SetPane(0, {{"formula", std::string(21, ' ')}}).status, 413);
  EXPECT_EQ(s.SetPane(0, {{"formula", "X:C;"}}).status, 200);
  // Index 1 would be the next pane, but the limit of one pane turns it into 413 instead of 404.
  EXPECT_EQ(s.SetPane(1, {{"formula", "X:C;"}}).status, 413);
  // A numeric type is accepted like a named one.
  EXPECT_EQ(s.CreateTool({{"type", 1}}).status, 200);
  // Rejected creations, this unknown type and the bad colour below, take no slot: the second valid
  // creation still succeeds and only the third reaches the limit of two.
  EXPECT_EQ(s.CreateTool({{"type", "no_such_tool"}}).status, 400);
  auto badColour = s.CreateTool({{"type", 1}, {"color", "red"}});
  EXPECT_EQ(badColour.status, 400);
  EXPECT_EQ(badColour.body["error"], "a colour is \"#rrggbb\", \"#rrggbbaa\", [r, g, b(, a)] or a palette id");
  EXPECT_EQ(s.CreateTool({{"type", 1}}).status, 200);
  EXPECT_EQ(s.CreateTool({{"type", 1}}).status, 413);
  EXPECT_EQ(s.GetTool(99).status, 404);
  EXPECT_EQ(s.ToolInput(99, "click", View(0, 10)).status, 404);
  // Deleting tool 1 works once; the second time it is gone and not found.
  EXPECT_EQ(s.DeleteTool(1).status, 200);
  EXPECT_EQ(s.DeleteTool(1).status, 404);
  // Three tools are over the limit of two, so the whole file is refused.
  EXPECT_EQ(s.LoadTools(json::parse(R"({"tools": [{"type": 1, "points": []}, {"type": 1, "points": []},
                                                   {"type": 1, "points": []}]})"))
                .status,
            413);
  auto bad = s.LoadTools(json::parse(R"({"tools": [{"type": "nope", "points": []}]})"));
  EXPECT_EQ(bad.status, 400);
  // Entries are numbered from 1 in the message, so the first tool is "entry 1".
  EXPECT_EQ(bad.body["error"], "tools: entry 1: unknown tool type \"nope\"");
}

// The tools of a lower pane are placed with that pane's rectangle and value range, move with
// their pane when one above goes, and go with their pane.
TEST_F(ChartSessionTest, ToolsLiveOnTheirPane) {
  // Three panes: pane 0 for price, 1 for volume and 2 for a difference. The view below gives each
  // its own top and height, and gives panes 1 and 2 a fixed value range.
  ChartSession s(bars_, {});
  ASSERT_EQ(s.SetPane(0, {{"formula", "M:MA(CLOSE,5);"}}).status, 200);
  ASSERT_EQ(s.SetPane(1, {{"formula", "VV:VOL;"}}).status, 200);
  ASSERT_EQ(s.SetPane(2, {{"formula", "D:CLOSE-OPEN;"}}).status, 200);
  json view = View(5450, 5549);
  view["view"]["panes"] = json::array({{{"top", 20}, {"height", 400}},
                                       {{"top", 430}, {"height", 100}, {"min", 0}, {"max", 2e7}},
                                       {{"top", 540}, {"height", 100}, {"min", -2}, {"max", 2}}});
  ASSERT_EQ(s.Render(view).status, 200);
  // The tool is tied to pane 1; pane 3 does not exist among the three, so that request is
  // malformed, 400.
  auto tool = s.CreateTool({{"type", "line_segment_horizontal"}, {"pane", 1}});
  ASSERT_EQ(tool.status, 200);
  EXPECT_EQ(tool.body["pane"], 1);
  EXPECT_EQ(s.CreateTool({{"type", 1}, {"pane", 3}}).status, 400);
  const int64_t id = tool.body["id"];
  json click = view;
  // y 455 is 25 of pane 1's 100 pixels below its top at 430, so the value is 2e7 minus a quarter
  // of 2e7, 1.5e7.
  click["x"] = 410, click["y"] = 455;  // a quarter down pane 1: 3/4 of 2e7
  s.ToolInput(id, "click", click);
  click["x"] = 610;
  auto placed = s.ToolInput(id, "click", click);
  ASSERT_TRUE(placed.body["complete"].get<bool>());
  EXPECT_NEAR(placed.body["points"][0][1].get<double>(), 1.5e7, 1.0);
  // The bar uses the same x mapping as pane 0: (610 - 10) / 8 - 0.5 + 5450 = 5524.5.
  EXPECT_NEAR(placed.body["points"][1][0].get<double>(), (610 - 10) / 8.0 - 0.5 + 5450, 1e-3);
  json pick = view;
  // Picks name a pane; the same pixel picks the tool on pane 1 but nothing on pane 0.
  pick["pane"] = 1, pick["x"] = 500, pick["y"] = 455;
  EXPECT_EQ(s.Pick(pick).body["tool"], id);
  pick["pane"] = 0;
  EXPECT_TRUE(s.Pick(pick).body["tool"].is_null());  // not on the price pane
  auto other = s.CreateTool({{"type", 1}, {"pane", 2}});
  // other, on pane 2, is created second and saved second, so tools[0] is the pane-1 tool.
  EXPECT_EQ(s.SaveTools().body["tools"][0]["pane"], 1);
  // Deleting pane 1 renumbers pane 2 as 1, and the tool on it follows, reading pane 1 both in the
  // file and from GetTool.
  ASSERT_EQ(s.DeletePane(1).status, 200);
  auto left = s.SaveTools().body["tools"];
  ASSERT_EQ(left.size(), 1u);     // the tool of pane 1 went with it
  EXPECT_EQ(left[0]["pane"], 1);  // the one of pane 2 moved up
  EXPECT_EQ(s.GetTool(other.body["id"]).body["pane"], 1);
  // After the deletion there are two panes, so a tool file naming pane 7 is refused.
  EXPECT_EQ(s.LoadTools(json::parse(R"({"tools": [{"type": 1, "points": [], "pane": 7}]})")).status, 400);
}

TEST_F(ChartSessionTest, ToolsChangeTheirLook) {
  ChartSession s(bars_, {});
  const int64_t id = s.CreateTool({{"type", 1}}).body["id"];
  // One style request may set colour, width, line style and visibility at once; the answer gives
  // the colour as an object with its css text.
  auto styled = s.StyleTool(id, {{"color", "#00ff00"}, {"width", 3}, {"style", 2}, {"hidden", true}});
  ASSERT_EQ(styled.status, 200);
  EXPECT_EQ(styled.body["color"]["css"], "#00ff00");
  EXPECT_EQ(styled.body["width"], 3);
  EXPECT_EQ(styled.body["style"], 2);
  EXPECT_TRUE(styled.body["hidden"].get<bool>());
  const json saved = s.SaveTools().body["tools"][0];
  // The saved colour gains the ff alpha, as created colours do.
  EXPECT_EQ(saved["color"], "#00ff00ff");
  EXPECT_TRUE(saved["hidden"].get<bool>());
  // Width 0 and 11, style 6, a colour name, a number where a bool is needed and a body that is not
  // an object are each refused with 400.
  for (const json& bad : {json{{"width", 0}}, json{{"width", 11}}, json{{"style", 6}}, json{{"color", "green"}},
                          json{{"hidden", 1}}, json::array()})
    EXPECT_EQ(s.StyleTool(id, bad).status, 400) << bad.dump();
  // After those refusals the tool still takes a valid change.
  EXPECT_EQ(s.StyleTool(id, {{"width", 2}}).body["width"], 2);
  EXPECT_EQ(s.StyleTool(99, {{"width", 2}}).status, 404);
}

// A log scale maps equal ratios to equal distances, and clicks go through it.
TEST_F(ChartSessionTest, ALogScaleSpacesPricesByRatio) {
  ChartSession s(bars_, {});
  ASSERT_EQ(s.SetPane(0, {{"formula", "M:MA(CLOSE,5);"}}).status, 200);
  json view = View(5450, 5549);
  // This pane entry gives only a range and log, and the click below is read against the plot's 20
  // to 420.
  view["view"]["panes"] = json::array({{{"min", 10}, {"max", 1000}, {"log", true}}});
  auto r = s.Render(view);
  ASSERT_EQ(r.status, 200);
  // The answer reports whether the log scale took effect.
  EXPECT_TRUE(r.body["panes"][0]["log"].get<bool>());
  const int64_t id = s.CreateTool({{"type", "line_straight_horizontal"}}).body["id"];
  json click = view;
  click["x"] = 100, click["y"] = 220;  // the middle of 20..420: the geometric mean of 10 and 1000
  auto placed = s.ToolInput(id, "click", click);
  // On a log scale 10 and 1000 are two decades apart, so halfway down is one decade above 10: 100,
  // the square root of 10 times 1000.
  EXPECT_NEAR(placed.body["points"][0][1].get<double>(), 100.0, 1e-9);
  view["view"]["panes"][0]["min"] = -1;  // no log scale below zero: the scale stays even
  EXPECT_FALSE(s.Render(view).body["panes"][0]["log"].get<bool>());
}

// Outputs of a pane and outputs x bars of an answer are bounded.
TEST_F(ChartSessionTest, AnswersAreBounded) {
  abacor_host::SessionLimits limits;
  // outputs bounds one pane's outputs; answerValues bounds outputs times bars in one render, with
  // candles counted as one more output.
  limits.outputs = 3;
  limits.answerValues = 500;
  ChartSession s(bars_, limits);
  auto many = s.SetPane(0, {{"formula", "A:C;B:O;C1:H;D:L;"}});
  // Four outputs exceed the three allowed, and the error names the count, 4.
  EXPECT_EQ(many.status, 413);
  EXPECT_NE(many.body["error"].get<std::string>().find("4"), std::string::npos);
  ASSERT_EQ(s.SetPane(0, {{"formula", "A:C;B:O;"}}).status, 200);
  EXPECT_EQ(s.Render(View(5400, 5549)).status, 200);  // (2 outputs + candles) x 150 bars
  // The panes together: 2 + 3 outputs where 4 are allowed; replacing pane 0 counts it once.
  abacor_host::SessionLimits together;
  // sessionOutputs bounds the outputs of all panes together.
  together.sessionOutputs = 4;
  ChartSession t(bars_, together);
  ASSERT_EQ(t.SetPane(0, {{"formula", "A:C;B:O;"}}).status, 200);
  // Pane 0's 2 plus these 3 would make 5.
  EXPECT_EQ(t.SetPane(1, {{"formula", "A:C;B:O;C1:H;"}}).status, 413);
  EXPECT_EQ(t.SetPane(1, {{"formula", "A:C;B:O;"}}).status, 200);
  EXPECT_EQ(t.SetPane(0, {{"formula", "A:C;B:O;"}}).status, 200);
  // 250 bars with 2 outputs and candles make 750 values over the 500 allowed; the error names 750.
  auto big = s.Render(View(5300, 5549));  // 3 x 250 bars
  EXPECT_EQ(big.status, 413);
  EXPECT_NE(big.body["error"].get<std::string>().find("750"), std::string::npos);
  // The margin adds bars on both sides of the view, and those bars count towards the bound.
  json margin = View(5400, 5449);
  margin["view"]["margin"] = 100;  // 50 bars + 100 either side = 250 bars
  EXPECT_EQ(s.Render(margin).status, 413);
  margin["view"]["margin"] = -1;
  EXPECT_EQ(s.Render(margin).status, 400);
}

}  // namespace

namespace {

// Several pages at once: sessions of their own over the one shared bar file,
// and two pages on one session taking its lock as the server does.
using ChartSessionConcurrencyTest = ChartSessionTest;

// Four threads each run their own session over the shared bars_ with N from 3 to 6, while two
// threads take turns on one session through its Lock().
TEST_F(ChartSessionConcurrencyTest, PagesWorkAtOnceOverSharedBars) {
  std::vector<std::string> failures;
  std::mutex failuresLock;
  // fail records a message under its own mutex; each worker returns at its first failure, so each
  // message names the first step that went wrong in that thread.
  auto fail = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(failuresLock);
    failures.push_back(what);
  };
  ChartSession shared(bars_, {});
  ASSERT_EQ(shared.SetPane(0, {{"formula", "M:MA(CLOSE,5);"}}).status, 200);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      ChartSession own(bars_, {});
      const int n = 3 + k;
      if (own.SetPane(0, {{"formula", "M:MA(CLOSE,N);"}, {"params", {{{"name", "N"}, {"value", n}}}}}).status != 200)
        return fail("compile");
      // Windows of 60 bars start at 100, 160, 220, 280 and 340, scrolling forward so each render
      // calculates only new bars.
      for (int first = 100; first < 400; first += 60) {
        auto r = own.Render(View(first, first + 59));
        const json& values = r.body["panes"][0]["outputs"][0]["values"];
        if (r.status != 200 || values.size() != 60u) return fail("render");
        for (size_t i = 0; i < 60; ++i)
          if (std::fabs(values[i].get<double>() - Ma(static_cast<size_t>(first) + i, static_cast<size_t>(n))) > 1e-9)
            return fail("value");
      }
    });
  for (int k = 0; k < 2; ++k)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        // The lock covers the tool creation and the render together, so one thread's pair never
        // interleaves with the other's.
        std::lock_guard<std::mutex> lock(shared.Lock());
        if (shared.CreateTool({{"type", 1}}).status != 200 || shared.Render(View(200, 300)).status != 200)
          return fail("shared");
      }
    });
  for (auto& t : threads) t.join();
  // gtest builds the message only when the expectation fails, so front() is read only when
  // failures holds something.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Two threads each create ten tools, so the shared session ends with 20.
  EXPECT_EQ(shared.Describe().body["tools"], 20);
}

}  // namespace

namespace {

TEST_F(ChartSessionTest, TheRegistryReplacesTheSessionUsedLeastRecently) {
  // A registry of at most three sessions; each Create hands the new session back through s and
  // returns its id.
  abacor_host::SessionRegistry registry(bars_, 3);
  std::shared_ptr<ChartSession> s;
  const std::string a = registry.Create(&s), b = registry.Create(&s), c = registry.Create(&s);
  for (const std::string& id : {a, b, c}) {
    // Each id is 32 lowercase hexadecimal characters.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  EXPECT_NE(a, b);
  // Find counts as use, so after it b is the least recently used.
  ASSERT_NE(registry.Find(a), nullptr);  // a is now more recent than b
  // A fourth session over the limit of three evicts b.
  const std::string d = registry.Create(&s);
  EXPECT_EQ(registry.Size(), 3u);
  EXPECT_EQ(registry.Find(b), nullptr);
  for (const std::string& id : {a, c, d}) EXPECT_NE(registry.Find(id), nullptr) << id;
  // Remove reports true only when it removed a session.
  EXPECT_TRUE(registry.Remove(a));
  EXPECT_FALSE(registry.Remove(a));
  EXPECT_EQ(registry.Find(a), nullptr);
}

TEST_F(ChartSessionTest, SessionsNoPageUsesExpire) {
  // With the last argument at zero seconds, the session has expired after the 5 ms sleep below:
  // Find returns nothing and the registry is empty.
  abacor_host::SessionRegistry registry(bars_, 8, {}, std::chrono::seconds(0));
  std::shared_ptr<ChartSession> s;
  const std::string id = registry.Create(&s);
  ASSERT_FALSE(id.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(registry.Find(id), nullptr);
  EXPECT_EQ(registry.Size(), 0u);
  std::string x, y;
  // Two draws from SystemRandomHex must differ.
  ASSERT_TRUE(abacor_host::SystemRandomHex(16, &x) && abacor_host::SystemRandomHex(16, &y));
  EXPECT_NE(x, y);
}

}  // namespace
