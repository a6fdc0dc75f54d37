/*
 * Turns a laid-out host window into a Painting. PaintHost lays down a background, then a Painter
 * walks the root's children depth first, and each widget's kind picks a routine that appends draw
 * ops, hit regions and text records. Colours are looked up by name in the PaintEnv palette, boxes
 * come from the layout through BoxOf, and every design-pixel constant is multiplied by the scale.
 * Hover, pressed, caret and the red-rises choice also come from the environment. Ops and hits are
 * appended as widgets are visited, so a child painted after its parent lies above it both on
 * screen and for hit testing.
 */
#include "showcase/platform/render/widget_painter.h"

#include <algorithm>
#include <cmath>

#include "showcase/platform/hearth.h"
#include "showcase/platform/kestrel.h"
#include "showcase/platform/render/widget_layout.h"
#include "showcase/platform/render/widget_style.h"
#include "showcase/platform/render/x_screen.h"
#include "showcase/platform/text.h"

namespace render {
namespace {

// String id passed to BaseString for the label of LoadingFail's retry link.
constexpr int kTextRetry = 920002;

// Lives for one PaintHost call; it keeps a reference to the environment and a pointer to the
// output, so it must not outlive either.
class Painter {
 public:
  // m_s caches env.scale (device pixels per design pixel); each metric and literal offset below is
  // multiplied by it.
  Painter(const PaintEnv& env, Painting* out) : m_env(env), m_out(out), m_s(env.scale) {}

  void Widget(SWindow* w);

 private:
  Rgba C(const std::string& name) const { return m_env.palette.Get(name); }

  // Each drawing helper appends one DrawOp, so the order of calls is the stacking order: later ops
  // cover earlier ones.
  void Fill(const Box& b, const Rgba& c, double radius = 0) {
    DrawOp op;
    op.kind = OpKind::Fill;
    op.box = b;
    op.colour = c;
    op.radius = radius;
    m_out->ops.push_back(op);
  }
  void Stroke(const Box& b, const Rgba& c, double width, double radius = 0) {
    DrawOp op;
    op.kind = OpKind::Stroke;
    op.box = b;
    op.colour = c;
    op.width = width;
    op.radius = radius;
    m_out->ops.push_back(op);
  }
  void Line(double x1, double y1, double x2, double y2, const Rgba& c, double width) {
    DrawOp op;
    op.kind = OpKind::Line;
    // The end point is stored as width and height offsets from the start, so these may be negative
    // for lines drawn leftwards or upwards.
    op.box = Box{x1, y1, x2 - x1, y2 - y1};
    op.colour = c;
    op.width = width;
    m_out->ops.push_back(op);
  }
  void Ellipse(const Box& b, const Rgba& c, double width = 0) {
    DrawOp op;
    op.kind = OpKind::Ellipse;
    op.box = b;
    op.colour = c;
    op.width = width;
    m_out->ops.push_back(op);
  }
  void Polygon(std::vector<Point> points, const Rgba& c) {
    DrawOp op;
    op.kind = OpKind::Polygon;
    op.points = std::move(points);
    op.colour = c;
    m_out->ops.push_back(op);
  }
  // A text in a box, noted for the layout checks.
  void Text(const SWindow* w, const Box& b, const std::string& text, const Font& font, const Rgba& c,
            Align align = Align::Left, bool wrap = false) {
    // An empty text adds neither a draw op nor a record, so the layout checks only see text that
    // is drawn.
    if (text.empty()) return;
    DrawOp op;
    op.kind = OpKind::Text;
    op.box = b;
    op.text = text;
    op.font = font;
    op.colour = c;
    op.align = align;
    op.wrap = wrap;
    m_out->ops.push_back(op);
    // The record measures with the box width as wrap limit only for wrapped text; otherwise the
    // limit is 0, as in TextWidthOf.
    m_out->texts.push_back(TextRecord{w, b, xscreen::MeasureText(text, font, wrap ? b.w : 0), text});
  }
  void Hit(SWindow* w, const Box& b, HitPart part, int index = 0) {
    m_out->hits.push_back(HitRegion{w, b, part, index});
  }

  Rgba Mix(const Rgba& over, const Rgba& under) const {
    double a = over.a / 255.0;
    auto ch = [a](uint8_t o, uint8_t u) { return static_cast<uint8_t>(std::lround(o * a + u * (1 - a))); };
    return Rgba{ch(over.r, under.r), ch(over.g, under.g), ch(over.b, under.b), 255};
  }
  void HoverAndPress(const SWindow* w, const Box& b, double radius) {
    // Pressed wins over hover when both point at the widget. Callers draw this after their base
    // fill and border, so the overlay tints them.
    if (m_env.pressed == w) {
      Fill(b, C("pressed"), radius);
    } else if (m_env.hover == w) {
      Fill(b, C("hover"), radius);
    }
  }

  void Children(SWindow* w) {
    // Each child goes back through Widget, so visibility is checked per child and later siblings
    // paint above earlier ones.
    for (const auto& c : w->Children()) Widget(c.get());
  }

  void Caption(SWindow* w, const Box& b);
  void TextWidget(SWindow* w, const Box& b);
  void Button(SWindow* w, const Box& b);
  void FlatButton(SWindow* w, const Box& b);
  void SysButton(SWindow* w, const Box& b);
  void IconGlyph(const std::wstring& icon, const Box& b, const Rgba& c);
  void Radio(SWindow* w, const Box& b);
  void Edit(SWindow* w, const Box& b);
  void Combo(SWindow* w, const Box& b);
  void Tree(SWindow* w, const Box& b);
  void Tabs(SWindow* w, const Box& b);
  void GroupList(SWindow* w, const Box& b);
  void Link(SWindow* w, const Box& b);
  void Progress(SWindow* w, const Box& b);
  void Toggle(SWindow* w, const Box& b);
  void Image(SWindow* w, const Box& b);
  void Legend(SWindow* w, const Box& b);
  void MarketTag(SWindow* w, const Box& b);
  void RedGreen(SWindow* w, const Box& b);
  void LoadingFail(SWindow* w, const Box& b);
  void Card(SWindow* w, const Box& b);

  const PaintEnv& m_env;
  Painting* m_out;
  double m_s;
};

void Painter::Widget(SWindow* w) {
  // A widget that is not shown is dropped together with its children, since they are only reached
  // from here.
  if (!IsShown(w)) return;
  Box b = BoxOf(w);
  switch (KindOf(w)) {
    case Kind::Caption: Caption(w, b); break;
    case Kind::Text: TextWidget(w, b); break;
    case Kind::Button: Button(w, b); break;
    case Kind::FlatButton: FlatButton(w, b); break;
    case Kind::SysButton: SysButton(w, b); break;
    case Kind::Radio: Radio(w, b); break;
    case Kind::Edit: Edit(w, b); break;
    case Kind::ComboBox: Combo(w, b); break;
    case Kind::Tree: Tree(w, b); break;
    case Kind::Tabs: Tabs(w, b); break;
    case Kind::GroupList: GroupList(w, b); break;
    case Kind::Link:
    case Kind::RichText: Link(w, b); break;
    case Kind::Progress: Progress(w, b); break;
    case Kind::Toggle: Toggle(w, b); break;
    case Kind::Image: Image(w, b); break;
    case Kind::Legend: Legend(w, b); break;
    case Kind::MarketTag: MarketTag(w, b); break;
    case Kind::RedGreen: RedGreen(w, b); break;
    case Kind::LoadingFail: LoadingFail(w, b); break;
    case Kind::Pages: Children(w); break;
    case Kind::Container:
      // An anchor marks a bubble: Card paints it and its children, and the dim and divider below
      // are skipped for it.
      if (!w->GetAttribute(L"anchor").empty()) {
        Card(w, b);
        break;
      }
      // A container named "pop" dims its whole box and takes a Click hit. That hit is appended
      // before its children's, so only presses on the bare dim area reach it.
      if (w->GetName() == L"pop") {
        Fill(b, C("dim"));
        Hit(w, b, HitPart::Click);
      }
      // Docked containers other than "pop" get a divider along their top edge.
      if (!w->GetAttribute(L"dock").empty() && w->GetName() != L"pop")
        Line(b.x, b.y, b.Right(), b.y, C("divider"), m_s);
      Children(w);
      break;
  }
}

void Painter::Caption(SWindow* w, const Box& b) {
  Fill(b, C("caption_bg"));
  // Inset by half a design pixel, so a line m_s wide sits just inside the bottom edge.
  Line(b.x, b.Bottom() - 0.5 * m_s, b.Right(), b.Bottom() - 0.5 * m_s, C("divider"), m_s);
  // The Caption hit comes before the children's, so title-bar buttons painted after it take their
  // own presses.
  Hit(w, b, HitPart::Caption);
  Children(w);
}

void Painter::TextWidget(SWindow* w, const Box& b) {
  bool wrap = AttrIs(w, L"wrap", L"1");
  bool inCaption = w->GetParent() != nullptr && KindOf(w->GetParent()) == Kind::Caption;
  // A wrapped text outside a caption gets text_h2, an unwrapped one text_h1, and a text in a
  // caption gets caption_text.
  Rgba colour = inCaption ? C("caption_text") : wrap ? C("text_h2") : C("text_h1");
  // Inside a bubble card, card_text replaces any of the colours above.
  if (w->GetParent() != nullptr && KindOf(w->GetParent()) == Kind::Container &&
      !w->GetParent()->GetAttribute(L"anchor").empty()) {
    colour = C("card_text");
  }
  Text(w, b, DisplayText(w), FontOf(w, m_s), colour, Align::Left, wrap);
}

void Painter::IconGlyph(const std::wstring& icon, const Box& b, const Rgba& c) {
  double s = m_s;
  // Two icon names have glyphs of their own. Any other icon gets a ring with a small triangle at
  // its top right. The insets are fixed design pixels, so they suit a box about metric::kIcon
  // square.
  if (icon == L"skin_tarnstd_lock_demo") {
    Stroke(Box{b.x + 3 * s, b.y + 7 * s, b.w - 6 * s, b.h - 8 * s}, c, 1.5 * s, 2 * s);
    Ellipse(Box{b.x + 5 * s, b.y + 1 * s, b.w - 10 * s, 10 * s}, c, 1.5 * s);
    return;
  }
  if (icon == L"skin_tarnstd_close_demo") {
    Line(b.x + 3 * s, b.y + 3 * s, b.Right() - 3 * s, b.Bottom() - 3 * s, c, 1.8 * s);
    Line(b.Right() - 3 * s, b.y + 3 * s, b.x + 3 * s, b.Bottom() - 3 * s, c, 1.8 * s);
    return;
  }
  Ellipse(Box{b.x + 1 * s, b.y + 1 * s, b.w - 2 * s, b.h - 2 * s}, c, 1.6 * s);
  Polygon({{b.Right() - 1 * s, b.y + 2 * s}, {b.Right() - 1 * s, b.y + 8 * s}, {b.Right() - 7 * s, b.y + 6 * s}}, c);
}

void Painter::Button(SWindow* w, const Box& b) {
  std::string style = Utf8(w->GetAttribute(L"tarnstyle"));
  // A style counts only if it is set and the palette has an entry of that name. Its text colour is
  // then style + "_text".
  bool styled = !style.empty() && m_env.palette.Has(style);
  double r = metric::kRadius * m_s;
  Rgba fill = styled ? C(style) : C("button_bg");
  Rgba text = styled ? C(style + "_text") : C("button_text");
  Fill(b, fill, r);
  // A styled button is outlined only if the palette has style + "_border"; for example, a style x
  // that has x and x_text but no x_border gives a filled button with no outline. An unstyled
  // button is always outlined in border.
  if (!styled || m_env.palette.Has(style + "_border")) {
    Stroke(b, styled ? C(style + "_border") : C("border"), m_s, r);
  }
  HoverAndPress(w, b, r);
  // Disabling changes only the text and icon colour; the fill, border and hover overlay stay.
  if (w->IsDisabled()) text = C("text_disable");
  Font font = FontOf(w, m_s);
  std::wstring icon = w->GetAttribute(L"icon");
  double pad = (AttrIs(w, L"small", L"1") ? metric::kSmallPad : metric::kButtonPad) * m_s;
  Box textBox{b.x + pad, b.y, b.w - 2 * pad, b.h};
  // The icon sits at the left padding, centred vertically. The text box then shifts right by the
  // icon side plus a 6 design-pixel gap, so the centred label centres in the space that is left.
  if (!icon.empty()) {
    double side = metric::kIcon * m_s;
    IconGlyph(icon, Box{b.x + pad, b.y + (b.h - side) / 2, side, side}, text);
    textBox.x += side + 6 * m_s;
    textBox.w -= side + 6 * m_s;
  }
  Text(w, textBox, DisplayText(w), font, text, Align::Centre);
  Hit(w, b, HitPart::Click);
}

void Painter::FlatButton(SWindow* w, const Box& b) {
  // A flat button has no fill or border of its own, only the hover or press overlay under
  // link-coloured text.
  HoverAndPress(w, b, metric::kRadius * m_s);
  double pad = metric::kSmallPad * m_s;
  Text(w, Box{b.x + pad, b.y, b.w - 2 * pad, b.h}, DisplayText(w), FontOf(w, m_s), C("text_link_normal"),
       Align::Centre);
  Hit(w, b, HitPart::Click);
}

// Glyphs of the title-bar buttons, by skin.
void Painter::SysButton(SWindow* w, const Box& b) {
  std::wstring skin = w->GetAttribute(L"skin");
  bool closeBox = skin == L"sys_close";
  // The close box lights up in quote_red on hover or press, while the other skins use hover.
  if (m_env.hover == w || m_env.pressed == w) Fill(b, closeBox ? C("quote_red") : C("hover"));
  // The glyph turns white only while the close box is hovered, not while it is only pressed; on a
  // bubble card it uses card_text.
  Rgba c = closeBox && m_env.hover == w ? C("text_white") : C("caption_text");
  if (w->GetParent() != nullptr && !w->GetParent()->GetAttribute(L"anchor").empty()) c = C("card_text");
  // The glyph half-size is 22% of the shorter side: a 46 by 32 box gives g = 7.04, so the close
  // cross spans about 14 pixels.
  double g = std::min(b.w, b.h) * 0.22;
  double cx = b.x + b.w / 2;
  double cy = b.y + b.h / 2;
  double lw = 1.3 * m_s;
  if (skin == L"sys_close") {
    Line(cx - g, cy - g, cx + g, cy + g, c, lw);
    Line(cx + g, cy - g, cx - g, cy + g, c, lw);
  } else if (skin == L"sys_min") {
    Line(cx - g, cy, cx + g, cy, c, lw);
  } else if (skin == L"sys_max") {
    Stroke(Box{cx - g, cy - g, 2 * g, 2 * g}, c, lw);
  } else if (skin == L"sys_restore") {
    // The front square is 1.5g wide and shifted down half a g; the two lines draw the top and
    // right edges of the square behind it.
    Stroke(Box{cx - g, cy - g * 0.5, 1.5 * g, 1.5 * g}, c, lw);
    Line(cx - g * 0.5, cy - g, cx + g, cy - g, c, lw);
    Line(cx + g, cy - g, cx + g, cy + g * 0.5, c, lw);
  } else {
    Ellipse(Box{cx - g, cy - g, 2 * g, 2 * g}, c, lw);
    Ellipse(Box{cx - g * 0.35, cy - g * 0.35, g * 0.7, g * 0.7}, c);
  }
  Hit(w, b, HitPart::Click);
}

void Painter::Radio(SWindow* w, const Box& b) {
  double d = metric::kRadioDot * m_s;
  // The dot starts 2 design pixels in and is centred vertically. The check mark inside is 46% of
  // the diameter and offset 27% on each side, so it is centred (27 + 46 + 27 = 100).
  Box dot{b.x + 2 * m_s, b.y + (b.h - d) / 2, d, d};
  bool checked = w->IsChecked();
  Fill(dot, C("edit_bg"), d / 2);
  Stroke(dot, checked ? C("accent") : C("border"), 1.2 * m_s, d / 2);
  if (checked) Ellipse(Box{dot.x + d * 0.27, dot.y + d * 0.27, d * 0.46, d * 0.46}, C("accent"));
  double tx = dot.Right() + 6 * m_s;
  Text(w, Box{tx, b.y, b.Right() - tx, b.h}, DisplayText(w), FontOf(w, m_s),
       w->IsDisabled() ? C("text_disable") : C("text_h1"));
  // The hit covers the whole widget box, so a press on the label also counts.
  Hit(w, b, HitPart::Click);
}

double TextWidthOf(const std::string& text, const Font& font) {
  // This is the unwrapped width; an empty string gives 0 without measuring.
  return text.empty() ? 0 : xscreen::MeasureText(text, font, 0).w;
}

void Painter::Edit(SWindow* w, const Box& b) {
  double r = metric::kRadius * m_s;
  bool focused = w->IsFocused();
  // A disabled edit is filled with tab_disabled. Focus makes the border thicker (1.5 instead of 1)
  // and gives it the focus colour.
  Fill(b, w->IsDisabled() ? C("tab_disabled") : C("edit_bg"), r);
  Stroke(b, focused ? C("focus") : C("border"), (focused ? 1.5 : 1) * m_s, r);
  double pad = metric::kEditPad * m_s;
  bool multi = AttrIs(w, L"multiLines", L"1");
  // A multi-line text box is inset by the padding at top and bottom; a single-line box keeps the
  // full height.
  Box textBox{b.x + pad, b.y + (multi ? pad : 0), b.w - 2 * pad, multi ? b.h - 2 * pad : b.h};
  Font font = FontOf(w, m_s);
  std::string text = DisplayText(w);
  // While the cue shows it is drawn in text_h3, even if the edit is disabled.
  Rgba colour = ShowsCue(w) ? C("text_h3") : w->IsDisabled() ? C("text_disable") : C("text_h1");
  if (multi) {
    // Lines fill from the top.
    TextSize t = text.empty() ? TextSize{} : xscreen::MeasureText(text, font, textBox.w);
    // The box height is cut to the measured wrapped height, so the lines start at the top of the
    // text box instead of being placed within its full height.
    Text(w, Box{textBox.x, textBox.y, textBox.w, t.h}, text, font, colour, Align::Left, true);
  } else {
    Text(w, textBox, text, font, colour);
  }
  if (focused) {
    size_t len = w->GetWindowText().size();
    // The caret index is clamped to the text length, and -1 means the end: for "abc", caret 5
    // gives 3 and caret -1 gives 3.
    size_t at = m_env.caret < 0 ? len : std::min(len, static_cast<size_t>(m_env.caret));
    // While the cue is shown, the caret stays at the start of the text box.
    double x = textBox.x + (ShowsCue(w) ? 0 : CaretOffset(w, m_s, at));
    double h = font.px * 1.3;
    // The caret is 1.3 font pixels tall. It starts at the top of the text box in a multi-line edit
    // and is centred vertically in a single-line one.
    double y = multi ? textBox.y : b.y + (b.h - h) / 2;
    Line(x, y, x, y + h, C("text_h1"), 1.2 * m_s);
  }
  Hit(w, b, HitPart::Click);
}

void Painter::Combo(SWindow* w, const Box& b) {
  double r = metric::kRadius * m_s;
  Fill(b, C("edit_bg"), r);
  Stroke(b, m_env.hover == w ? C("focus") : C("border"), m_s, r);
  double pad = metric::kEditPad * m_s;
  // A widget that is not an SComboBox shows no text but still gets its frame, arrow and hit.
  auto* combo = dynamic_cast<SComboBox*>(w);
  std::string text;
  // The text shown is the list box item at its current selection.
  if (combo != nullptr) text = Utf8(ResolveStringRef(combo->GetListBox()->GetText(combo->GetListBox()->GetCurSel())));
  double arrow = metric::kComboArrow * m_s;
  // The text stops where the arrow area of width kComboArrow begins; the down-pointing triangle is
  // centred in that area.
  Text(w, Box{b.x + pad, b.y, b.w - pad - arrow, b.h}, text, FontOf(w, m_s), C("text_h1"));
  double cx = b.Right() - arrow / 2;
  double cy = b.y + b.h / 2;
  double a = 4 * m_s;
  Polygon({{cx - a, cy - a / 2}, {cx + a, cy - a / 2}, {cx, cy + a / 2}}, C("text_h2"));
  Hit(w, b, HitPart::Combo);
}

void Painter::Tree(SWindow* w, const Box& b) {
  Fill(b, C("sidebar_bg"));
  Line(b.Right() - 0.5 * m_s, b.y, b.Right() - 0.5 * m_s, b.Bottom(), C("divider"), m_s);
  // Items are visited in GetNextItem order from the root. index counts them in that order and
  // becomes the Select hit's index.
  auto* tree = static_cast<STreeCtrl*>(w);
  double rowH = metric::kTreeRow * m_s;
  double y = b.y + 8 * m_s;
  int index = 0;
  for (HSTREEITEM h = tree->GetRootItem(); h != 0; h = tree->GetNextItem(h), ++index) {
    int depth = 0;
    // Depth is the number of ancestors, found by walking parents until 0.
    for (HSTREEITEM p = tree->GetParentItem(h); p != 0; p = tree->GetParentItem(p)) ++depth;
    // Rows are m_s narrower than the tree, so the right-hand divider is not painted over; the
    // first row starts 8 design pixels below the top.
    Box row{b.x, y, b.w - m_s, rowH};
    bool selected = h == tree->GetSelectedItem();
    if (selected) {
      Fill(row, C("sidebar_selected"));
      // A selected row gets its fill plus a 3-pixel accent bar that is inset 6 design pixels at
      // its top and bottom.
      Fill(Box{row.x, row.y + 6 * m_s, 3 * m_s, row.h - 12 * m_s}, C("accent"));
    }
    // The indent is 16 design pixels plus kTreeIndent per level, so a depth-2 item starts at 16 +
    // 2 × kTreeIndent.
    double x = b.x + (16 + depth * metric::kTreeIndent) * m_s;
    Font font{metric::kFontPx * m_s, selected};
    Text(w, Box{x, y, row.Right() - x - 8 * m_s, rowH}, Utf8(ResolveStringRef(tree->GetItemText(h))), font,
         selected ? C("accent") : C("text_h1"));
    Hit(w, row, HitPart::Select, index);
    y += rowH;
  }
}

void Painter::Tabs(SWindow* w, const Box& b) {
  auto* tabs = static_cast<CTarnTabCtrlBase*>(w);
  Font font = FontOf(w, m_s);
  double rowH = metric::kTabH * m_s;
  double x = b.x;
  double y = b.y;
  Line(b.x, b.Bottom() - 0.5 * m_s, b.Right(), b.Bottom() - 0.5 * m_s, C("divider"), m_s);
  // The loop runs one step past the last tab to place the add button, then ends with break.
  for (int i = 0; i <= tabs->GetItemCount(); ++i) {
    bool add = i == tabs->GetItemCount();
    std::string title;
    bool tail = false;
    if (!add) {
      auto it = tabs->Item(i).find(L"title");
      title = it == tabs->Item(i).end() ? "" : Utf8(it->second);
      tail = tabs->Item(i).count(L"more_icon") != 0;
    }
    // A tab's width is its title width rounded up (40.3 becomes 41), plus padding on both sides
    // and 2, plus kTabTail + 4 when it has a more_icon.
    double itemW = add ? metric::kTabAddW * m_s
                       : std::ceil(TextWidthOf(title, font)) + (2 * metric::kTabPad + 2) * m_s +
                             (tail ? (metric::kTabTail + 4) * m_s : 0);
    // A tab that would overflow moves to a new row, unless it is the first on its row. This keeps
    // an over-wide tab from leaving an empty row behind it.
    if (x > b.x && x + itemW > b.Right()) {
      x = b.x;
      y += rowH;
    }
    // Dropping 2 design pixels at the top and right leaves a gap between neighbouring tabs and
    // between rows.
    Box item{x, y + 2 * m_s, itemW - 2 * m_s, rowH - 2 * m_s};
    if (add) {
      Fill(item, C("tab_bg"), metric::kRadius * m_s);
      double cx = item.x + item.w / 2;
      double cy = item.y + item.h / 2;
      double a = 5 * m_s;
      Line(cx - a, cy, cx + a, cy, C("text_h2"), 1.4 * m_s);
      Line(cx, cy - a, cx, cy + a, C("text_h2"), 1.4 * m_s);
      Hit(w, item, HitPart::TabAdd);
      break;
    }
    bool selected = i == tabs->GetCurSel();
    bool enabled = tabs->IsItemEnabled(i);
    Fill(item, selected ? C("tab_selected") : enabled ? C("tab_bg") : C("tab_disabled"), metric::kRadius * m_s);
    if (selected) {
      Stroke(item, C("border"), m_s, metric::kRadius * m_s);
      // The selected tab is outlined and gets a 2-pixel accent underline, inset 6 design pixels on
      // each side.
      Fill(Box{item.x + 6 * m_s, item.Bottom() - 2 * m_s, item.w - 12 * m_s, 2 * m_s}, C("accent"));
    }
    Box textBox{item.x + metric::kTabPad * m_s, item.y, item.w - 2 * metric::kTabPad * m_s, item.h};
    if (tail) textBox.w -= (metric::kTabTail + 4) * m_s;
    // Disabled takes precedence over selected when choosing the text colour.
    Text(w, textBox, title, font, !enabled ? C("text_disable") : selected ? C("text_h1") : C("text_h2"));
    Hit(w, item, HitPart::Select, i);
    if (tail) {
      double tx = textBox.Right() + 4 * m_s;
      Box tailBox{tx, item.y + (item.h - metric::kTabTail * m_s) / 2, metric::kTabTail * m_s, metric::kTabTail * m_s};
      for (int d = 0; d < 3; ++d) {
        double r = 1.4 * m_s;
        // The tail shows three dots of radius 1.4, 5 design pixels apart, starting 3 in.
        Ellipse(Box{tailBox.x + (3 + d * 5) * m_s - r, tailBox.y + tailBox.h / 2 - r, 2 * r, 2 * r}, C("text_h2"));
      }
      // The TabTail hit is appended after the tab's Select hit, so it lies above it.
      Hit(w, tailBox, HitPart::TabTail, i);
    }
    x += itemW;
  }
}

void Painter::GroupList(SWindow* w, const Box& b) {
  // The list paints its rows itself from PanelRows and is not dispatched through Children. A row
  // is skipped when it has no panel or is not shown.
  auto* list = static_cast<CTarnGroupList*>(w);
  double r = metric::kRadius * m_s;
  Fill(b, C("edit_bg"), r);
  Stroke(b, C("border"), m_s, r);
  for (const auto& row : list->PanelRows()) {
    if (row.panel == nullptr || !row.shown) continue;
    Box rb = BoxOf(row.panel);
    if (row.isGroup) {
      Fill(Box{rb.x + m_s, rb.y + m_s, rb.w - 2 * m_s, rb.h - 2 * m_s}, C("tab_bg"));
      // A group header's Select hit is placed on the list widget and carries the group number as
      // its index.
      Hit(w, rb, HitPart::Select, row.group);
    } else {
      HoverAndPress(row.panel, rb, 0);
      // An item row's GroupItem hit is placed on the row's panel and also carries its group
      // number.
      Hit(row.panel, rb, HitPart::GroupItem, row.group);
    }
    for (const auto& c : row.panel->Children()) {
      // Text children are drawn here with the default font size, the header flag and text_h1.
      // Every other child goes through Widget.
      if (KindOf(c.get()) == Kind::Text) {
        Box tb = BoxOf(c.get());
        Text(c.get(), tb, DisplayText(c.get()), Font{metric::kFontPx * m_s, row.isGroup}, C("text_h1"));
      } else {
        Widget(c.get());
      }
    }
  }
}

void Painter::Link(SWindow* w, const Box& b) {
  Font font = FontOf(w, m_s);
  std::string text = DisplayText(w);
  Rgba c = C("text_link_normal");
  Text(w, b, text, font, c);
  double width = TextWidthOf(text, font);
  // The underline runs from the left of the box for the unwrapped text width, 0.7 font pixels
  // below the box's centre line.
  double y = b.y + b.h / 2 + font.px * 0.7;
  Line(b.x, y, b.x + width, y, c, m_s);
  Hit(w, b, HitPart::Click);
}

void Painter::Progress(SWindow* w, const Box& b) {
  // The value is clamped to 0–100: 140 becomes 100 and -5 becomes 0.
  double value = std::max(0.0, std::min(100.0, AttrNumber(w, L"value", 0)));
  double barW = metric::kProgressW * m_s;
  double barH = metric::kProgressBar * m_s;
  Box track{b.x, b.y + (b.h - barH) / 2, barW, barH};
  Fill(track, C("progress_track"), barH / 2);
  // The bar is at least barH wide, so a small value still shows a round cap: value 1 on a
  // 200-wide, 6-high track gives 6, not 2.
  if (value > 0) Fill(Box{track.x, track.y, std::max(barH, barW * value / 100), barH}, C("progress_fill"), barH / 2);
  double tx = track.Right() + metric::kGap * m_s;
  // The label truncates the value, so 42.9 shows as "42%". The bar has the fixed width kProgressW,
  // whatever the widget's width.
  Text(w, Box{tx, b.y, b.Right() - tx, b.h}, std::to_string(static_cast<int>(value)) + "%", FontOf(w, m_s),
       C("text_h2"));
}

// Collapsed (state on) points right, expanded points down.
void Painter::Toggle(SWindow* w, const Box& b) {
  auto* toggle = static_cast<SToggle*>(w);
  double cx = b.x + b.w / 2;
  double cy = b.y + b.h / 2;
  double a = 4.5 * m_s;
  if (toggle->GetToggle()) {
    Polygon({{cx - a / 2, cy - a}, {cx + a / 2, cy}, {cx - a / 2, cy + a}}, C("text_h2"));
  } else {
    Polygon({{cx - a, cy - a / 2}, {cx + a, cy - a / 2}, {cx, cy + a / 2}}, C("text_h2"));
  }
}

void Painter::Image(SWindow* w, const Box& b) {
  std::wstring pic = w->GetAttribute(L"picture");
  if (!pic.empty()) {
    // The picture attribute is read as a decimal device-context value for pictureOf. If there is
    // no callback or no picture, only the background and border are drawn.
    uintptr_t dc = static_cast<uintptr_t>(std::wcstoull(pic.c_str(), nullptr, 10));
    std::shared_ptr<const Picture> picture = m_env.pictureOf ? m_env.pictureOf(dc) : nullptr;
    Fill(b, C("page_bg"), metric::kRadius * m_s);
    if (picture) {
      DrawOp op;
      op.kind = OpKind::Picture;
      op.box = b;
      op.picture = picture;
      m_out->ops.push_back(op);
    }
    // The border is stroked after the picture, so it frames it.
    Stroke(b, C("border"), m_s, metric::kRadius * m_s);
    return;
  }
  static const char* const kDots[] = {"accent", "legend_b", "quote_red"};
  auto* image = static_cast<SImageWnd*>(w);
  Ellipse(Box{b.x + 2 * m_s, b.y + 2 * m_s, b.w - 4 * m_s, b.h - 4 * m_s},
          C(kDots[static_cast<size_t>(std::abs(image->GetIcon()) % 3)]));
}

void Painter::Legend(SWindow* w, const Box& b) {
  bool selected = AttrIs(w, L"selected", L"1");
  std::string colourName = Utf8(w->GetAttribute(L"colour"));
  // The colour attribute names a palette entry and defaults to legend_a. A selected legend has a
  // filled swatch and text_h1; an unselected one has an outlined swatch and text_h3.
  Rgba c = C(colourName.empty() ? "legend_a" : colourName);
  double side = 14 * m_s;
  Box swatch{b.x + 8 * m_s, b.y + (b.h - side) / 2, side, side};
  if (selected) {
    Fill(swatch, c, 3 * m_s);
  } else {
    Stroke(swatch, c, 1.5 * m_s, 3 * m_s);
  }
  double tx = swatch.Right() + 8 * m_s;
  Text(w, Box{tx, b.y, b.Right() - tx, b.h}, DisplayText(w), FontOf(w, m_s), selected ? C("text_h1") : C("text_h3"));
  // Here the overlay is drawn after the swatch and the label, so it tints them as well.
  HoverAndPress(w, b, metric::kRadius * m_s);
  Hit(w, b, HitPart::Click);
}

void Painter::MarketTag(SWindow* w, const Box& b) {
  // The palette entry is "market_" followed by the market attribute.
  Rgba c = C("market_" + Utf8(w->GetAttribute(L"market")));
  std::wstring style = w->GetAttribute(L"tagStyle");
  double r = 3 * m_s;
  Rgba text = c;
  // A solid tag is filled and has white text. A transparent tag is tinted at alpha 0x26 (38 of
  // 255) with text in the market colour. Any other style gets an outline only.
  if (style == L"solid") {
    Fill(b, c, r);
    text = C("text_white");
  } else if (style == L"transparent") {
    Rgba tint = c;
    tint.a = 0x26;
    Fill(b, tint, r);
  } else {
    Stroke(b, c, m_s, r);
  }
  double pad = metric::kTagPad * m_s;
  Text(w, Box{b.x + pad, b.y, b.w - 2 * pad, b.h}, DisplayText(w), FontOf(w, m_s), text, Align::Centre);
}

void Painter::RedGreen(SWindow* w, const Box& b) {
  int trend = RedGreenTrend(w);
  bool redUp = m_env.redRises;
  // A trend of 0 is flat. Otherwise red marks moves in the direction redRises names: with redRises
  // true, a rise is red and a fall green; with it false, a fall is red and a rise green.
  Rgba c = trend == 0 ? C("flat") : (trend > 0) == redUp ? C("quote_red") : C("quote_green");
  Rgba tint = c;
  // The background is the same colour at alpha 0x1A; the text is right-aligned with 12 design
  // pixels of inset on each side.
  tint.a = 0x1A;
  Fill(b, tint, metric::kRadius * m_s);
  Text(w, Box{b.x + 12 * m_s, b.y, b.w - 24 * m_s, b.h}, DisplayText(w), FontOf(w, m_s), c, Align::Right);
}

void Painter::LoadingFail(SWindow* w, const Box& b) {
  double r = metric::kRadius * m_s;
  Fill(b, C("edit_bg"), r);
  Stroke(b, C("border"), m_s, r);
  double icon = metric::kLoadingIcon * m_s;
  Box ib{b.x + metric::kGap * m_s * 1.5, b.y + (b.h - icon) / 2, icon, icon};
  Font font = FontOf(w, m_s);
  bool loading = AttrIs(w, L"currentState", L"loading");
  if (loading) {
    Ellipse(ib, C("progress_track"), 3 * m_s);
    // The accent square fills the ring's top-right quarter. The edit_bg disc drawn next covers its
    // centre, so only an arc of the ring shows accent.
    Polygon({{ib.x + ib.w / 2, ib.y},
             {ib.Right(), ib.y},
             {ib.Right(), ib.y + ib.h / 2},
             {ib.x + ib.w / 2, ib.y + ib.h / 2}},
            C("accent"));
    Ellipse(Box{ib.x + 3 * m_s, ib.y + 3 * m_s, ib.w - 6 * m_s, ib.h - 6 * m_s}, C("edit_bg"));
  } else {
    Ellipse(ib, C("warning"));
    Text(w, ib, "!", Font{font.px, true}, C("text_white"), Align::Centre);
  }
  double tx = ib.Right() + metric::kGap * m_s * 1.5;
  double right = b.Right() - metric::kGap * m_s * 1.5;
  // The retry link appears only on failure and when LoadingHasRetry allows it. It is placed flush
  // with the right margin at its measured width and narrows the message to end one gap before it.
  if (!loading && LoadingHasRetry(w)) {
    std::string retry = Utf8(BaseString(kTextRetry).GetString());
    double rw = TextWidthOf(retry, font);
    Box rb{right - rw, b.y, rw, b.h};
    Text(w, rb, retry, font, C("text_link_normal"));
    Hit(w, rb, HitPart::Retry);
    right = rb.x - metric::kGap * m_s;
  }
  // The message takes the space between the icon and the right limit and wraps there.
  Text(w, Box{tx, b.y, right - tx, b.h}, DisplayText(w), font, C("text_h2"), Align::Left, true);
}

// The bubble's card with its arrow towards the anchor.
void Painter::Card(SWindow* w, const Box& b) {
  int ax = 0;
  int ay = 0;
  // The anchor is read as "x,y". Any value that fails to parse stays 0, and the point is used
  // as-is in the painting's coordinates.
  std::swscanf(w->GetAttribute(L"anchor").c_str(), L"%d,%d", &ax, &ay);
  // side defaults to 1. Sides 1 and 3 aim the arrow from the left or right edge, 2 and 4 from the
  // top or bottom; any other value draws no arrow.
  int side = static_cast<int>(AttrNumber(w, L"side", 1));
  double a = metric::kCardArrow * m_s;
  Rgba bg = C("card_bg");
  // The arrow's base sits 1 pixel inside the card's edge, so it meets the card fill drawn after it
  // with no seam.
  if (side == 1) Polygon({{double(ax), double(ay)}, {b.x + 1, ay - a}, {b.x + 1, ay + a}}, bg);
  if (side == 3) Polygon({{double(ax), double(ay)}, {b.Right() - 1, ay - a}, {b.Right() - 1, ay + a}}, bg);
  if (side == 2) Polygon({{double(ax), double(ay)}, {ax - a, b.y + 1}, {ax + a, b.y + 1}}, bg);
  if (side == 4) Polygon({{double(ax), double(ay)}, {ax - a, b.Bottom() - 1}, {ax + a, b.Bottom() - 1}}, bg);
  Fill(b, bg, 8 * m_s);
  Hit(w, b, HitPart::Click);
  Children(w);
}

}  // namespace

double CaretOffset(const SWindow* edit, double scale, size_t count) {
  std::string shown = DisplayText(edit);
  std::wstring text = edit->GetWindowText();
  // Password dots and other shown forms have one glyph per character.
  std::wstring shownW = Utf8ToWide(shown);
  // When the shown form has one character per character of the text, as with password dots, only
  // the first count shown characters are measured. Otherwise the caret goes after the whole shown
  // text.
  if (shownW.size() == text.size()) return TextWidthOf(WideToUtf8(shownW.substr(0, count)), FontOf(edit, scale));
  return TextWidthOf(shown, FontOf(edit, scale));
}

Painting PaintHost(SHostWnd* host, const PaintEnv& env, int width, int height) {
  Painting out;
  SWindow* root = host->GetRoot();
  Box all{0, 0, static_cast<double>(width), static_cast<double>(height)};
  // An underlay picture replaces the page_bg fill as the bottom layer.
  if (env.underlay) {
    DrawOp op;
    op.kind = OpKind::Picture;
    op.box = all;
    op.picture = env.underlay;
    out.ops.push_back(op);
  } else {
    DrawOp op;
    op.kind = OpKind::Fill;
    op.box = all;
    op.colour = env.palette.Get("page_bg");
    out.ops.push_back(op);
  }
  // Without a root, the painting holds only the background.
  if (root == nullptr) return out;
  Painter painter(env, &out);
  for (const auto& c : root->Children()) painter.Widget(c.get());
  // The 1-pixel frame is not scaled. It is appended last so that it lies above every widget, and
  // it is omitted when there is an underlay.
  if (!env.underlay) {
    DrawOp frame;
    frame.kind = OpKind::Stroke;
    frame.box = all;
    frame.colour = env.palette.Get("border");
    frame.width = 1;
    out.ops.push_back(frame);
  }
  return out;
}

}  // namespace render
