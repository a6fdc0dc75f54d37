// What a window shows, as plain records between the widget side (toolkit
// and Windows stand-ins) and the X side (Xlib, Cairo, Pango). Neither side's
// headers appear here, so the two never meet in one file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const Rgba& o) const { return !(*this == o); }
};

// A rectangle in device pixels of the window.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double Right() const { return x + w; }
  double Bottom() const { return y + h; }
  bool Contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

struct Font {
  double px = 12;  // em size in device pixels
  bool bold = false;
  bool operator==(const Font& o) const { return px == o.px && bold == o.bold; }
};

enum class Align { Left, Centre, Right };

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

enum class OpKind {
  Fill,     // box, colour, radius
  Stroke,   // box, colour, radius, width (drawn inside the box)
  Line,     // from (box.x, box.y) to (box.Right(), box.Bottom()), colour, width
  Ellipse,  // box, colour; width 0 fills, else strokes
  Polygon,  // points, colour (filled)
  Text,     // box, text, font, align, wrap, colour; centred vertically in the box
  Picture,  // box, picture scaled into it
  Clip,     // box: later operations are clipped to it until Unclip
  Unclip,
};

struct DrawOp;
using DrawList = std::vector<DrawOp>;

// A recorded drawing of a whole window, shown scaled (a window snapshot).
struct Picture {
  double width = 0;
  double height = 0;
  DrawList ops;
};

struct DrawOp {
  OpKind kind = OpKind::Fill;
  Box box;
  Rgba colour;
  double radius = 0;
  double width = 0;
  std::string text;  // UTF-8
  Font font;
  Align align = Align::Left;
  bool wrap = false;
  std::vector<Point> points;
  std::shared_ptr<const Picture> picture;
  bool operator==(const DrawOp& o) const {
    return kind == o.kind && box == o.box && colour == o.colour && radius == o.radius && width == o.width &&
           text == o.text && font == o.font && align == o.align && wrap == o.wrap && points == o.points &&
           picture == o.picture;
  }
};

// The size a text takes when drawn, and how many of its characters no font
// on the machine has.
struct TextSize {
  double w = 0;
  double h = 0;
  int unknownGlyphs = 0;
};

}  // namespace render
