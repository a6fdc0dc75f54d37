/*
 * Describes every drawing tool type for the host as a single table, kToolNames. Each row gives the
 * enumerator value, the enumerator spelled as text, the toolbar group, a label, a tooltip and a
 * stroked SVG icon. kToolGroupNames is indexed by ToolGroup, and each ToolName row names its group
 * through that enum. The tools-file code searches kToolNames both ways: by value or by text when
 * reading a file, and by value when writing a tool back. Rows are not sorted by group or by value;
 * a row's group field decides where it shows. Both static_asserts must still pass whenever groups
 * or rows are added.
 */
#pragma once
// The drawing tools as people meet them: every TARN_GRAPH_TYPE with its
// enumerator (tools files, listings), the toolbar group it belongs to, a
// readable name, a tooltip in words and a small icon (SVG path data in a
// 20 x 20 box, stroked).
#include <abacor/graph_interface.h>

namespace abacor_host {

// Toolbar groups, in toolbar order.
enum class ToolGroup { kLines, kChannels, kFibonacci, kGann, kShapes, kPatterns, kMeasures, kMarkers };
// Indexed by static_cast<int>(ToolGroup), so the names must stay in the same order as the
// enumerators. For example, kGann is 3 and so maps to "Gann".
constexpr const char* kToolGroupNames[] = {"Lines",  "Channels", "Fibonacci",           "Gann",
                                           "Shapes", "Patterns", "Ranges and measures", "Arrows and markers"};
// The length check assumes kMarkers is the last enumerator. A new group added after it, or a group
// added without a name, stops the build here.
static_assert(sizeof(kToolGroupNames) / sizeof(kToolGroupNames[0]) == static_cast<int>(ToolGroup::kMarkers) + 1,
              "one name per group");

// How a row's icon is drawn: as written, or turned upside down (the top formations
// mirror the bottom ones).
enum class IconTurn { kAsDrawn, kUpsideDown };

// One row of kToolNames. All strings are literals with static lifetime, so the pointers can be
// handed out freely, as ToolTypeName does.
struct ToolName {
  // The value ParseToolType returns and ToolTypeName searches for. Lookups stop at the first row
  // with this value.
  TARN_GRAPH_TYPE type;
  // ParseToolType compares upper-cased input against this string, with or without the
  // "TARN_GRAPH_" prefix added. So "line_ray", "LINE_RAY" and "TARN_GRAPH_LINE_RAY" all find the
  // Ray row.
  const char* name;  // the enumerator
  ToolGroup group;
  const char* label;  // the name on the toolbar
  const char* tip;    // what the tool draws, in words
  // Coordinates lie in 0..20 on both axes. Relative arcs, as in the circle row, use the same box.
  const char* icon;   // SVG path data, 20 x 20
  // A kDown row reuses the path of its bottom counterpart, and the renderer flips it. For example,
  // the Triple top row has the same path as the Triple bottom row.
  IconTurn turn;
};

using G = ToolGroup;
// Short aliases that keep each row of the table on as few lines as possible.
constexpr IconTurn kUp = IconTurn::kAsDrawn, kDown = IconTurn::kUpsideDown;

// Every row must carry a distinct type value for lookups to be unambiguous. The name string must
// match the enumerator exactly, because a tools file may name a type by this text.
constexpr ToolName kToolNames[] = {
    {TARN_GRAPH_LINE_SEGMENT, "TARN_GRAPH_LINE_SEGMENT", G::kLines, "Trend line", "A straight line between two points",
     "M3 16L17 4", kUp},
    {TARN_GRAPH_LINE_SEGMENT_HORIZONTAL, "TARN_GRAPH_LINE_SEGMENT_HORIZONTAL", G::kLines, "Horizontal segment",
     "A level between two bars, at the price of the first point", "M3 10H17M3 7V13M17 7V13", kUp},
    {TARN_GRAPH_LINE_SEGMENT_VERTICAL, "TARN_GRAPH_LINE_SEGMENT_VERTICAL", G::kLines, "Vertical segment",
     "A vertical line between two prices on one bar", "M10 3V17M7 3H13M7 17H13", kUp},
    {TARN_GRAPH_LINE_RAY, "TARN_GRAPH_LINE_RAY", G::kLines, "Ray",
     "A line that starts at the first point and runs on through the second", "M3 17L17 3M11 3H17V9", kUp},
    {TARN_GRAPH_LINE_STRAIGHT, "TARN_GRAPH_LINE_STRAIGHT", G::kLines, "Extended line",
     "A line through two points that runs on across the whole chart", "M1 19L19 1", kUp},
    {TARN_GRAPH_LINE_PARALLEL, "TARN_GRAPH_LINE_PARALLEL", G::kChannels, "Parallel lines",
     "A line through two points and its parallel through a third", "M1 13L13 1M7 19L19 7", kUp},
    {TARN_GRAPH_LINE_PERIOD, "TARN_GRAPH_LINE_PERIOD", G::kLines, "Period lines",
     "Vertical lines repeating the bar distance between two points", "M3 2V18M8 2V18M13 2V18M18 2V18", kUp},
    {TARN_GRAPH_LINE_AISLE, "TARN_GRAPH_LINE_AISLE", G::kChannels, "Channel",
     "Three evenly spaced parallel lines: a trend line, its parallel and a middle line",
     "M1 9L9 1M5 15L15 5M11 19L19 11", kUp},
    {TARN_GRAPH_LINE_STRAIGHT_HORIZONTAL, "TARN_GRAPH_LINE_STRAIGHT_HORIZONTAL", G::kLines, "Horizontal line",
     "A price level across the whole chart", "M1 10H19", kUp},
    {TARN_GRAPH_SHAPE_TRIANGLE, "TARN_GRAPH_SHAPE_TRIANGLE", G::kShapes, "Triangle", "A triangle through three points",
     "M3 17L10 3L17 17Z", kUp},
    {TARN_GRAPH_SHAPE_RETANGLE, "TARN_GRAPH_SHAPE_RETANGLE", G::kShapes, "Rectangle",
     "A box between two opposite corners", "M3 5H17V15H3Z", kUp},
    {TARN_GRAPH_SHAPE_PARALLELOGRAM, "TARN_GRAPH_SHAPE_PARALLELOGRAM", G::kShapes, "Parallelogram",
     "A parallelogram from three of its corners", "M6 5H18L14 15H2Z", kUp},
    {TARN_GRAPH_SHAPE_CIRCLE, "TARN_GRAPH_SHAPE_CIRCLE", G::kShapes, "Circle",
     "A circle whose diameter runs between two points", "M3 10a7 7 0 1 0 14 0a7 7 0 1 0-14 0", kUp},
    {TARN_GRAPH_SHAPE_ELIPSE, "TARN_GRAPH_SHAPE_ELIPSE", G::kShapes, "Ellipse",
     "An ellipse: two points give its width, a third its height", "M1 10a9 5 0 1 0 18 0a9 5 0 1 0-18 0", kUp},
    {TARN_GRAPH_SHAPE_PARABOLA, "TARN_GRAPH_SHAPE_PARABOLA", G::kShapes, "Parabola box",
     "The box spanned by two points, with a third point to mark", "M2 4H18V16H2ZM2 4Q10 26 18 4", kUp},
    {TARN_GRAPH_PATTERN_3, "TARN_GRAPH_PATTERN_3", G::kPatterns, "Three waves", "A wave count of three legs",
     "M2 16L7 6L12 12L18 3", kUp},
    {TARN_GRAPH_PATTERN_5, "TARN_GRAPH_PATTERN_5", G::kPatterns, "Five waves", "A wave count of five legs",
     "M1 16L4 9L7 12L11 4L14 8L19 2", kUp},
    {TARN_GRAPH_PATTERN_8, "TARN_GRAPH_PATTERN_8", G::kPatterns, "Eight waves",
     "A wave count of eight legs: five up, three down", "M1 17L3 11L5 14L8 6L10 9L13 3L15 10L17 7L19 13", kUp},
    {TARN_GRAPH_PATTERN_HEAD_SHOULDER, "TARN_GRAPH_PATTERN_HEAD_SHOULDER", G::kPatterns, "Head and shoulders",
     "Two shoulders and a head with their neckline, traced in seven points", "M1 16L4 9L7 13L10 3L13 13L16 9L19 16",
     kUp},
    {TARN_GRAPH_PATTERN_MW, "TARN_GRAPH_PATTERN_MW", G::kPatterns, "M or W", "An M top or a W bottom in five points",
     "M2 4L6 16L10 8L14 16L18 4", kUp},
    {TARN_GRAPH_PATTERN_ABCD, "TARN_GRAPH_PATTERN_ABCD", G::kPatterns, "ABCD",
     "The harmonic ABCD pattern with its leg ratio", "M2 16L7 5L12 12L18 3", kUp},
    {TARN_GRAPH_PATTERN_XABCD, "TARN_GRAPH_PATTERN_XABCD", G::kPatterns, "XABCD",
     "A five-point harmonic pattern with its ratios", "M1 12L5 3L9 13L13 6L19 17M9 13L19 17", kUp},
    {TARN_GRAPH_PATTERN_TRIANGLE, "TARN_GRAPH_PATTERN_TRIANGLE", G::kPatterns, "Converging triangle",
     "Two converging trend lines through four turning points, up to their apex", "M2 3L18 10L2 17M2 3L6 15L10 6L14 12",
     kUp},
    {TARN_GRAPH_COMPLEX_SPEED_RESISTANCE, "TARN_GRAPH_COMPLEX_SPEED_RESISTANCE", G::kGann, "Speed lines",
     "Speed-resistance lines at one and two thirds of a move", "M2 18L18 2M2 18L18 8M2 18L18 13", kUp},
    {TARN_GRAPH_COMPLEX_GANN_BOX, "TARN_GRAPH_COMPLEX_GANN_BOX", G::kGann, "Gann box",
     "A box between two corners with its diagonals and quarter divisions", "M2 2H18V18H2ZM2 2L18 18M2 18L18 2", kUp},
    {TARN_GRAPH_COMPLEX_GANN_FAN, "TARN_GRAPH_COMPLEX_GANN_FAN", G::kGann, "Gann fan",
     "Gann angles fanning out from a point (1/8 to 1/1)", "M2 18L18 2M2 18L18 9M2 18L9 2M2 18L18 14M2 18L14 2", kUp},
    {TARN_GRAPH_COMPLEX_FIB_CHANNEL, "TARN_GRAPH_COMPLEX_FIB_CHANNEL", G::kChannels, "Repeated channel",
     "A trend line and its parallels repeated at the distance of a third point",
     "M1 7L7 1M1 13L13 1M1 19L19 1M7 19L19 7", kUp},
    {TARN_GRAPH_COMPLEX_DIGESTION_POINT, "TARN_GRAPH_COMPLEX_DIGESTION_POINT", G::kGann, "Digestion point",
     "Lines at fixed angles from two points to where they meet", "M2 4L10 15L18 4", kUp},
    {TARN_GRAPH_COMPLEX_FIB_TIME_ZONE, "TARN_GRAPH_COMPLEX_FIB_TIME_ZONE", G::kFibonacci, "Fibonacci time zones",
     "Vertical lines at Fibonacci multiples of a bar distance", "M2 2V18M4 2V18M7 2V18M11 2V18M17 2V18", kUp},
    {TARN_GRAPH_COMPLEX_GOLDEN_SECTION, "TARN_GRAPH_COMPLEX_GOLDEN_SECTION", G::kFibonacci, "Fibonacci retracement",
     "Levels at 23.6%, 38.2%, 50%, 61.8% ... of a move between two points", "M2 3H18M2 7H18M2 10H18M2 13H18M2 17H18",
     kUp},
    {TARN_GRAPH_RANGE_DATE, "TARN_GRAPH_RANGE_DATE", G::kMeasures, "Date range",
     "Measures the bars and the time between two points", "M3 3V17M17 3V17M3 10H17M14 7L17 10L14 13", kUp},
    {TARN_GRAPH_RANGE_PRICE, "TARN_GRAPH_RANGE_PRICE", G::kMeasures, "Price range",
     "Measures the price change between two points, in price and percent", "M3 3H17M3 17H17M10 3V17M7 14L10 17L13 14",
     kUp},
    {TARN_GRAPH_RANGE_DATE_AND_PRICE, "TARN_GRAPH_RANGE_DATE_AND_PRICE", G::kMeasures, "Date and price range",
     "Measures both the time and the price change between two points", "M3 17V3H17V17M3 10H17M10 3V17", kUp},
    {TARN_GRAPH_ARROW, "TARN_GRAPH_ARROW", G::kMarkers, "Arrow", "An arrow from one point to another",
     "M3 17L17 3M10 3H17V10", kUp},
    {TARN_GRAPH_RISE_ARROW, "TARN_GRAPH_RISE_ARROW", G::kMarkers, "Up arrow", "A short arrow pointing up at a bar",
     "M10 18V3M5 8L10 3L15 8", kUp},
    {TARN_GRAPH_DROP_ARROW, "TARN_GRAPH_DROP_ARROW", G::kMarkers, "Down arrow", "A short arrow pointing down at a bar",
     "M10 2V17M5 12L10 17L15 12", kUp},
    {TARN_GRAPH_TRIPLE_BOTTOM, "TARN_GRAPH_TRIPLE_BOTTOM", G::kPatterns, "Triple bottom",
     "Three lows at about one level, traced in seven points", "M1 3L4 15L7 7L10 15L13 7L16 15L19 3", kUp},
    {TARN_GRAPH_HORN_BOTTOM, "TARN_GRAPH_HORN_BOTTOM", G::kPatterns, "Horn bottom",
     "Two sharp lows with a flat stretch between them", "M1 4L5 15L7 7L13 7L15 15L19 4", kUp},
    {TARN_GRAPH_DOUBLE_BOTTOM, "TARN_GRAPH_DOUBLE_BOTTOM", G::kPatterns, "Double bottom",
     "Two lows at about one level (a W), traced in five points", "M2 3L6 16L10 7L14 16L18 3", kUp},
    {TARN_GRAPH_HEAD_SHOULDER_BOTTOM, "TARN_GRAPH_HEAD_SHOULDER_BOTTOM", G::kPatterns, "Inverse head and shoulders",
     "A head-and-shoulders bottom, traced in seven points", "M1 4L4 11L7 7L10 17L13 7L16 11L19 4", kUp},
    {TARN_GRAPH_BULLISH_SYMMETRICAL_TRIANGLE, "TARN_GRAPH_BULLISH_SYMMETRICAL_TRIANGLE", G::kPatterns,
     "Symmetrical triangle (rising)", "A symmetrical triangle that breaks out upwards",
     "M1 3L15 9M1 17L15 11M2 4L5 15L8 6L11 13L14 10L19 4", kUp},
    {TARN_GRAPH_BULLISH_FLAG, "TARN_GRAPH_BULLISH_FLAG", G::kPatterns, "Bull flag",
     "A steep rise, a short falling flag, and the rise going on", "M2 18L6 3L9 7L8 5L11 9L19 1", kUp},
    {TARN_GRAPH_BULLISH_CONTINUOUS_DIAMOND, "TARN_GRAPH_BULLISH_CONTINUOUS_DIAMOND", G::kPatterns, "Diamond (rising)",
     "A diamond pause in a rise", "M1 12L7 4L13 10L7 17ZM13 10L19 3", kUp},
    {TARN_GRAPH_BULLISH_CONTINUOUS_WEDGE, "TARN_GRAPH_BULLISH_CONTINUOUS_WEDGE", G::kPatterns, "Wedge (rising)",
     "A falling wedge in a rise, broken upwards", "M1 3L15 11M1 9L15 13M15 12L19 4", kUp},
    {TARN_GRAPH_BULLISH_CONTINUOUS_TRIANGLE, "TARN_GRAPH_BULLISH_CONTINUOUS_TRIANGLE", G::kPatterns,
     "Continuation triangle (rising)", "A triangle pause in a rise, broken upwards", "M1 3L15 10M1 17L15 10M15 10L19 3",
     kUp},
    {TARN_GRAPH_ARC_BOTTOM, "TARN_GRAPH_ARC_BOTTOM", G::kPatterns, "Rounding bottom",
     "A rounded low (a saucer) through three points", "M2 5C4 19 16 19 18 5", kUp},
    {TARN_GRAPH_TRIPLE_TOP, "TARN_GRAPH_TRIPLE_TOP", G::kPatterns, "Triple top",
     "Three highs at about one level, traced in seven points", "M1 3L4 15L7 7L10 15L13 7L16 15L19 3", kDown},
    {TARN_GRAPH_HORN_TOP, "TARN_GRAPH_HORN_TOP", G::kPatterns, "Horn top",
     "Two sharp highs with a flat stretch between them", "M1 4L5 15L7 7L13 7L15 15L19 4", kDown},
    {TARN_GRAPH_DOUBLE_TOP, "TARN_GRAPH_DOUBLE_TOP", G::kPatterns, "Double top",
     "Two highs at about one level (an M), traced in five points", "M2 3L6 16L10 7L14 16L18 3", kDown},
    {TARN_GRAPH_HEAD_SHOULDER_TOP, "TARN_GRAPH_HEAD_SHOULDER_TOP", G::kPatterns, "Head and shoulders top",
     "A head-and-shoulders top, traced in seven points", "M1 4L4 11L7 7L10 17L13 7L16 11L19 4", kDown},
    {TARN_GRAPH_BEARISH_SYMMETRICAL_TRIANGLE, "TARN_GRAPH_BEARISH_SYMMETRICAL_TRIANGLE", G::kPatterns,
     "Symmetrical triangle (falling)", "A symmetrical triangle that breaks out downwards",
     "M1 3L15 9M1 17L15 11M2 4L5 15L8 6L11 13L14 10L19 4", kDown},
    {TARN_GRAPH_BEARISH_FLAG, "TARN_GRAPH_BEARISH_FLAG", G::kPatterns, "Bear flag",
     "A steep fall, a short rising flag, and the fall going on", "M2 18L6 3L9 7L8 5L11 9L19 1", kDown},
    {TARN_GRAPH_BEARISH_CONTINUOUS_DIAMOND, "TARN_GRAPH_BEARISH_CONTINUOUS_DIAMOND", G::kPatterns, "Diamond (falling)",
     "A diamond pause in a fall", "M1 12L7 4L13 10L7 17ZM13 10L19 3", kDown},
    {TARN_GRAPH_BEARISH_CONTINUOUS_WEDGE, "TARN_GRAPH_BEARISH_CONTINUOUS_WEDGE", G::kPatterns, "Wedge (falling)",
     "A rising wedge in a fall, broken downwards", "M1 3L15 11M1 9L15 13M15 12L19 4", kDown},
    {TARN_GRAPH_BEARISH_CONTINUOUS_TRIANGLE, "TARN_GRAPH_BEARISH_CONTINUOUS_TRIANGLE", G::kPatterns,
     "Continuation triangle (falling)", "A triangle pause in a fall, broken downwards",
     "M1 3L15 10M1 17L15 10M15 10L19 3", kDown},
    {TARN_GRAPH_ARC_TOP, "TARN_GRAPH_ARC_TOP", G::kPatterns, "Rounding top",
     "A rounded high (an inverted saucer) through three points", "M2 5C4 19 16 19 18 5", kDown},
    {TARN_GRAPH_MARKER_TEXT, "TARN_GRAPH_MARKER_TEXT", G::kMarkers, "Text note",
     "A note of your own text pinned to a point", "M3 4H17M10 4V17", kUp},
    {TARN_GRAPH_MARKER_PRICE, "TARN_GRAPH_MARKER_PRICE", G::kMarkers, "Price label",
     "A label showing the price at a point", "M2 10L6 5H18V15H6Z", kUp},
};
// Fixes the row count. Adding or removing a tool means changing this number as well. The check
// does not catch duplicate rows or a missing enumerator, only the count.
static_assert(sizeof(kToolNames) / sizeof(kToolNames[0]) == 58, "one row per tool type");

}  // namespace abacor_host
