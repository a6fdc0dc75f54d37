/*
 * Turns a tree of widgets into pixel rectangles, scaled by a display factor. LayoutHost fills the
 * root with the host size and lays it out as a docked container. LayoutInside then picks a layout
 * by widget kind: caption, group list, pages or container. Containers pack their children into
 * rows with LayoutFlow, and place explicitly positioned, anchored and corner children with
 * LayoutLoose. Each widget is placed first and then its inside is laid out, because LayoutInside
 * reads its own box back from the rectangle that Place set. NaturalSize measures a widget per
 * kind. For containers it runs a trial flow, which places their children as a side effect.
 */
#include "showcase/platform/render/widget_layout.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <vector>

#include "showcase/platform/hearth.h"
#include "showcase/platform/kestrel.h"
#include "showcase/platform/render/widget_style.h"
#include "showcase/platform/render/x_screen.h"

namespace render {
namespace {

struct Size {
  double w = 0;
  double h = 0;
};

RECT ToRect(const Box& b) {
  return RECT{static_cast<LONG>(std::lround(b.x)), static_cast<LONG>(std::lround(b.y)),
              static_cast<LONG>(std::lround(b.Right())), static_cast<LONG>(std::lround(b.Bottom()))};
}

void Place(SWindow* w, const Box& b) { w->SetPlacedRect(ToRect(b)); }

// Empty text still reports one line of height, 1.3 times the font size (15.6 for a 12 px font), so
// empty labels keep their row height.
TextSize Measure(const std::string& text, const Font& font, double wrap = 0) {
  if (text.empty()) return TextSize{0, font.px * 1.3, 0};
  return xscreen::MeasureText(text, font, wrap);
}

// Block widgets always occupy a row of their own in LayoutFlow.
bool IsBlock(const SWindow* w) {
  if (AttrIs(w, L"block", L"1")) return true;
  Kind k = KindOf(w);
  return k == Kind::Tabs || k == Kind::LoadingFail;
}

// Declared early because measuring a container and flowing its children call each other.
double LayoutFlow(SWindow* container, const Box& area, double scale);
void LayoutInside(SWindow* w, double scale);

// Width of the widest item text of a combo box's list.
double ComboTextWidth(SWindow* w, const Font& font) {
  auto* combo = dynamic_cast<SComboBox*>(w);
  double widest = 0;
  if (combo == nullptr) return widest;
  SListBox* list = combo->GetListBox();
  for (int i = 0; i < list->GetCount(); ++i) {
    widest = std::max(widest, Measure(Utf8(ResolveStringRef(list->GetText(i))), font).w);
  }
  return widest;
}

double TabsHeight(SWindow* w, double width, double scale);

// Returns width and height in scaled pixels. Attribute lengths are unscaled units multiplied by
// scale. maxW is the width available, used for wrapping and by the kinds that take the full width.
Size NaturalSize(SWindow* w, double scale, double maxW) {
  Font font = FontOf(w, scale);
  std::string text = DisplayText(w);
  double s = scale;
  double minW = AttrNumber(w, L"minWidth", 0) * s;
  double attrW = AttrNumber(w, L"width", 0) * s;
  double attrH = AttrNumber(w, L"height", 0) * s;
  bool small = AttrIs(w, L"small", L"1");
  switch (KindOf(w)) {
    case Kind::Text: {
      if (AttrIs(w, L"wrap", L"1")) {
        TextSize t = Measure(text, font, maxW);
        // Wrapped text always claims the full available width.
        return Size{maxW, t.h + 4 * s};
      }
      TextSize t = Measure(text, font);
      // Text 40.3 wide at scale 1 gives ceil 41 plus 2, so 43, unless minWidth is larger.
      return Size{std::max(minW, std::ceil(t.w) + 2 * s), t.h + 4 * s};
    }
    case Kind::Button: {
      double pad = (small ? metric::kSmallPad : metric::kButtonPad) * s;
      // An icon adds its size plus 6 units of spacing before the text.
      double icon = w->GetAttribute(L"icon").empty() ? 0 : (metric::kIcon + 6) * s;
      TextSize t = Measure(text, font);
      return Size{std::max(minW, std::ceil(t.w) + 2 * pad + icon), (small ? metric::kSmallH : metric::kControlH) * s};
    }
    case Kind::FlatButton: {
      TextSize t = Measure(text, font);
      return Size{std::ceil(t.w) + 2 * metric::kSmallPad * s, metric::kControlH * s};
    }
    case Kind::SysButton: {
      double side = (w->GetAttribute(L"corner").empty() ? metric::kSysButton : metric::kCardSysButton) * s;
      return Size{side, side};
    }
    case Kind::Radio: {
      TextSize t = Measure(text, font);
      return Size{(metric::kRadioDot + 6 + 4) * s + std::ceil(t.w), metric::kSmallH * s};
    }
    case Kind::Edit: {
      double width = attrW > 0 ? attrW : metric::kEditW * s;
      double pad = metric::kEditPad * s;
      if (AttrIs(w, L"multiLines", L"1")) {
        TextSize t = Measure(text, font, width - 2 * pad);
        return Size{width, std::max(attrH, t.h + 2 * pad)};
      }
      TextSize t = Measure(text, font);
      // A single-line edit never shrinks below its set or default width but grows to fit its text.
      return Size{std::max(width, std::ceil(t.w) + 2 * pad + 2 * s), std::max(attrH, metric::kControlH * s)};
    }
    case Kind::ComboBox:
      return Size{
          std::max(metric::kComboMinW * s, ComboTextWidth(w, font) + (metric::kEditPad + metric::kComboArrow) * s),
          metric::kControlH * s};
    case Kind::Link:
    case Kind::RichText: {
      TextSize t = Measure(text, font);
      return Size{std::ceil(t.w) + 2 * s, t.h + 8 * s};
    }
    case Kind::Progress: {
      // Measuring "100%" reserves room for the widest label, so the width does not change as the
      // value changes.
      TextSize t = Measure("100%", font);
      return Size{(metric::kProgressW + metric::kGap) * s + std::ceil(t.w), metric::kControlH * s};
    }
    case Kind::Toggle: return Size{18 * s, 18 * s};
    case Kind::Image: {
      std::wstring sz = w->GetAttribute(L"size");
      int pw = 0;
      int ph = 0;
      // swscanf returns 2 only when both numbers parsed. A missing, partial or non-positive size
      // falls back to a square icon. A valid size is used as given, without scale.
      if (!sz.empty() && std::swscanf(sz.c_str(), L"%d,%d", &pw, &ph) == 2 && pw > 0 && ph > 0) {
        return Size{static_cast<double>(pw), static_cast<double>(ph)};
      }
      return Size{metric::kIcon * s, metric::kIcon * s};
    }
    case Kind::Legend: {
      TextSize t = Measure(text, font);
      return Size{(14 + 8 + 16) * s + std::ceil(t.w), metric::kSmallH * s};
    }
    case Kind::MarketTag: {
      TextSize t = Measure(text, font);
      return Size{std::max(minW, std::ceil(t.w) + 2 * metric::kTagPad * s), metric::kTagH * s};
    }
    case Kind::RedGreen: {
      TextSize t = Measure(text, font);
      return Size{std::max(metric::kRedGreenMinW * s, std::ceil(t.w) + 24 * s), metric::kControlH * s};
    }
    case Kind::LoadingFail: {
      // Text wraps in what is left after the icon and three gaps. When a retry is offered, the
      // width of its label plus one more gap is also taken off.
      double textW = maxW - (metric::kLoadingIcon + 3 * metric::kGap) * s;
      if (LoadingHasRetry(w)) textW -= Measure(Utf8(BaseString(920002).GetString()), font).w + metric::kGap * s;
      TextSize t = Measure(text, font, textW);
      return Size{maxW, std::max(metric::kLoadingMinH * s, t.h + 16 * s)};
    }
    case Kind::Tabs: return Size{maxW, TabsHeight(w, maxW, scale)};
    case Kind::GroupList: {
      double h = 0;
      auto* list = dynamic_cast<CTarnGroupList*>(w);
      if (list != nullptr) {
        for (const auto& row : list->PanelRows()) {
          // Only shown rows add height, so collapsed rows take no space.
          if (row.shown) h += (row.isGroup ? metric::kGroupRow : metric::kItemRow) * s;
        }
      }
      return Size{attrW > 0 ? attrW : 320 * s, h};
    }
    default: {
      // A container: its children in one row unless it has a width.
      double width = attrW > 0 ? attrW : maxW;
      // The very tall scratch box leaves the trial height unbounded. The trial places the children
      // at x 0, so the largest right edge read back is the width they use.
      Box scratch{0, 0, width, 1e6};
      double h = LayoutFlow(w, scratch, scale);
      double used = 0;
      for (const auto& c : w->Children()) {
        if (!c->IsVisible()) continue;
        RECT r{};
        c->GetWindowRect(&r);
        used = std::max(used, static_cast<double>(r.right));
      }
      // Without a width attribute, the natural width is what the children use, capped at maxW.
      return Size{attrW > 0 ? attrW : std::min(maxW, used), attrH > 0 ? attrH : h};
    }
  }
}

// Items in rows of the control's width, each with its title, a tail icon
// when it has "more_icon", and the add button at the end.
double TabsHeight(SWindow* w, double width, double scale) {
  // A control that is not a tab control is one tab row high.
  auto* tabs = dynamic_cast<CTarnTabCtrlBase*>(w);
  if (tabs == nullptr) return metric::kTabH * scale;
  Font font = FontOf(w, scale);
  double x = 0;
  int rows = 1;
  // The loop runs one step past the last item so that this step measures the add button.
  for (int i = 0; i <= tabs->GetItemCount(); ++i) {
    double itemW = metric::kTabAddW * scale;
    if (i < tabs->GetItemCount()) {
      auto it = tabs->Item(i).find(L"title");
      std::string title = it == tabs->Item(i).end() ? "" : Utf8(it->second);
      itemW = std::ceil(Measure(title, font).w) + (2 * metric::kTabPad + 2) * scale;
      if (tabs->Item(i).count(L"more_icon") != 0) itemW += (metric::kTabTail + 4) * scale;
    }
    // A wrap happens only when the row already has something. An item wider than the control then
    // sits alone on its row rather than making an empty one. With width 100 and items of 60 and
    // 60, the second wraps and rows becomes 2.
    if (x > 0 && x + itemW > width) {
      ++rows;
      x = 0;
    }
    x += itemW;
  }
  return rows * metric::kTabH * scale;
}

// Rows of widgets; returns the height used below area.y.
double LayoutFlow(SWindow* container, const Box& area, double scale) {
  double gap = metric::kGap * scale;
  double rowGap = metric::kRowGap * scale;
  double x = area.x;
  double y = area.y;
  double rowH = 0;
  std::vector<std::pair<SWindow*, Box>> row;
  double bottom = area.y;

  // Right-aligned items are walked from the end and stacked leftward from the right edge. Other
  // items keep their flowed x. Each item is centred vertically in the row, and is placed before
  // its inside is laid out.
  auto finishRow = [&]() {
    if (row.empty()) return;
    double rightEdge = area.Right();
    for (size_t i = row.size(); i-- > 0;) {
      if (!AttrIs(row[i].first, L"align", L"right")) continue;
      row[i].second.x = rightEdge - row[i].second.w;
      rightEdge = row[i].second.x - gap;
    }
    for (auto& item : row) {
      item.second.y = y + (rowH - item.second.h) / 2;
      Place(item.first, item.second);
      LayoutInside(item.first, scale);
    }
    // bottom excludes the row gap, so the height returned has no trailing gap.
    bottom = y + rowH;
    y += rowH + rowGap;
    x = area.x;
    rowH = 0;
    row.clear();
  };

  for (const auto& child : container->Children()) {
    SWindow* c = child.get();
    // Docked, explicitly positioned, anchored and corner children are laid out elsewhere, by
    // LayoutDocked and LayoutLoose.
    if (!c->IsVisible() || !c->GetAttribute(L"dock").empty()) continue;
    if (c->HasExplicitPos() || !c->GetAttribute(L"anchor").empty() || !c->GetAttribute(L"corner").empty()) continue;
    bool block = IsBlock(c);
    // A block or br child first closes the current row.
    if (block || AttrIs(c, L"br", L"1")) finishRow();
    Size size = NaturalSize(c, scale, area.w);
    size.w = std::min(size.w, area.w);
    // An item wraps only when the row already holds something, so a too-wide item is clamped above
    // rather than left alone on an empty row.
    if (!row.empty() && x + size.w > area.Right()) finishRow();
    row.push_back({c, Box{x, y, size.w, size.h}});
    rowH = std::max(rowH, size.h);
    x += size.w + gap;
    if (block) finishRow();
  }
  finishRow();
  // Gives 0 when no child flowed.
  return bottom - area.y;
}

// Beside the anchor on its side (1 right, 2 below, 3 left, 4 above), kept
// inside the parent.
Box AnchoredBox(SWindow* w, const Box& parent, double scale) {
  int ax = 0;
  int ay = 0;
  // A missing or unparsable anchor leaves both coordinates at 0.
  std::swscanf(w->GetAttribute(L"anchor").c_str(), L"%d,%d", &ax, &ay);
  int side = static_cast<int>(AttrNumber(w, L"side", 1));
  double width = AttrNumber(w, L"width", metric::kCardWidth) * scale;
  for (const auto& c : w->Children()) {
    if (c->IsVisible() && KindOf(c.get()) == Kind::Image) {
      // Image children widen the card to their width plus padding on both sides.
      width = std::max(width, NaturalSize(c.get(), scale, 1e6).w + 2 * metric::kPad * scale);
    }
  }
  double pad = metric::kPad * scale;
  // This flow only measures the card's height; the children are flowed again once the card is
  // placed.
  double h = LayoutFlow(w, Box{0, pad, width - 2 * pad, 1e6}, scale) + 2 * pad;
  double arrow = metric::kCardArrow * scale;
  // The card starts centred on the anchor. That stays the result for any side other than 1 to 4.
  Box b{ax - width / 2, ay - h / 2, width, h};
  if (side == 1) b.x = ax + arrow;
  if (side == 3) b.x = ax - arrow - width;
  if (side == 2) b.y = ay + arrow;
  if (side == 4) b.y = ay - arrow - h;
  // The card is clamped into the parent, with the left and top edges winning. For a parent
  // spanning 0 to 300, width 250 and side 1 with anchor x 100 and arrow 8, x goes from 108 to 50.
  // A card wider than the parent starts at parent.x.
  b.x = std::max(parent.x, std::min(b.x, parent.Right() - b.w));
  b.y = std::max(parent.y, std::min(b.y, parent.Bottom() - b.h));
  return b;
}

// The children that are placed apart from the rows.
void LayoutLoose(SWindow* w, const Box& box, double scale) {
  for (const auto& child : w->Children()) {
    SWindow* c = child.get();
    if (!c->IsVisible()) continue;
    if (c->HasExplicitPos()) {
      const RECT& p = c->ExplicitPos();
      // Explicit positions are offsets from the box origin, in unscaled units.
      Place(c,
            Box{box.x + p.left * scale, box.y + p.top * scale, (p.right - p.left) * scale, (p.bottom - p.top) * scale});
      LayoutInside(c, scale);
    } else if (!c->GetAttribute(L"anchor").empty()) {
      Place(c, AnchoredBox(c, box, scale));
      LayoutInside(c, scale);
    } else if (!c->GetAttribute(L"corner").empty()) {
      Size size = NaturalSize(c, scale, box.w);
      double inset = 4 * scale;
      // A corner widget sits at the top right, 4 units in from both edges.
      Place(c, Box{box.Right() - inset - size.w, box.y + inset, size.w, size.h});
    }
  }
}

// Title bar: texts from the left, glyph buttons from the right.
void LayoutCaption(SWindow* w, const Box& box, double scale) {
  double left = box.x + 16 * scale;
  double right = box.Right();
  const auto& children = w->Children();
  // Buttons are taken in reverse child order, each to the left of the last, so the last child ends
  // up at the far right.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    SWindow* c = it->get();
    if (!c->IsVisible() || KindOf(c) != Kind::SysButton) continue;
    Size size = NaturalSize(c, scale, box.w);
    right -= size.w;
    Place(c, Box{right, box.y + (box.h - size.h) / 2, size.w, size.h});
  }
  for (const auto& child : children) {
    SWindow* c = child.get();
    if (!c->IsVisible() || KindOf(c) == Kind::SysButton) continue;
    // Texts may use only the width left of the leftmost button.
    Size size = NaturalSize(c, scale, right - left);
    Place(c, Box{left, box.y + (box.h - size.h) / 2, size.w, size.h});
    left += size.w + metric::kGap * scale;
  }
}

// Group and item panels top down; inside, the toggle or icon then the label.
void LayoutGroupList(CTarnGroupList* list, const Box& box, double scale) {
  double y = box.y;
  for (const auto& row : list->PanelRows()) {
    // Rows with no panel or hidden rows take no space.
    if (row.panel == nullptr || !row.shown) continue;
    double h = (row.isGroup ? metric::kGroupRow : metric::kItemRow) * scale;
    // Items are indented further than groups so they read as nested under them.
    double indent = (row.isGroup ? 12 : 36) * scale;
    Place(row.panel, Box{box.x, y, box.w, h});
    double x = box.x + indent;
    for (const auto& child : row.panel->Children()) {
      SWindow* c = child.get();
      Size size = NaturalSize(c, scale, box.Right() - x);
      Place(c, Box{x, y + (h - size.h) / 2, size.w, size.h});
      x += size.w + metric::kGap * scale;
    }
    y += h;
  }
}

// Docked children take the edges in order; the rest flow in what is left.
void LayoutDocked(SWindow* w, const Box& box, double scale) {
  Box rest = box;
  // Each docked child takes its strip from the area the previous ones left, so child order decides
  // who gets the corners. A dock value other than top, bottom or left covers the whole remaining
  // area without shrinking it.
  for (const auto& child : w->Children()) {
    SWindow* c = child.get();
    std::wstring dock = c->GetAttribute(L"dock");
    if (dock.empty() || !c->IsVisible()) continue;
    double width = AttrNumber(c, L"width", 0) * scale;
    double height = AttrNumber(c, L"height", 0) * scale;
    Box b = rest;
    if (dock == L"top") {
      b.h = height;
      rest.y += height;
      rest.h -= height;
    } else if (dock == L"bottom") {
      b.y = rest.Bottom() - height;
      b.h = height;
      rest.h -= height;
    } else if (dock == L"left") {
      b.w = width;
      rest.x += width;
      rest.w -= width;
    }
    Place(c, b);
    LayoutInside(c, scale);
  }
  double pad = metric::kPad * scale;
  // Flowed children get padding inside the remaining area. Loose children are positioned against
  // the unpadded area.
  LayoutFlow(w, Box{rest.x + pad, rest.y + pad, rest.w - 2 * pad, rest.h - 2 * pad}, scale);
  LayoutLoose(w, rest, scale);
}

// Hidden children count too, so a hidden docked child still selects the docked layout.
bool HasDockedChild(const SWindow* w) {
  for (const auto& c : w->Children()) {
    if (!c->GetAttribute(L"dock").empty()) return true;
  }
  return false;
}

// Lays out the inside of a placed widget.
void LayoutInside(SWindow* w, double scale) {
  // The box comes from the widget's placed rectangle, so the widget must be placed first.
  Box box = BoxOf(w);
  switch (KindOf(w)) {
    case Kind::Caption: LayoutCaption(w, box, scale); return;
    case Kind::GroupList: LayoutGroupList(static_cast<CTarnGroupList*>(w), box, scale); return;
    case Kind::Pages: {
      auto* pages = static_cast<STabCtrl*>(w);
      int cur = pages->GetCurSel();
      // Only the selected page is placed, filling the whole control. An out-of-range selection
      // lays out nothing.
      if (cur < 0 || cur >= static_cast<int>(w->Children().size())) return;
      SWindow* page = w->Children()[static_cast<size_t>(cur)].get();
      Place(page, box);
      LayoutInside(page, scale);
      return;
    }
    case Kind::Container: {
      if (HasDockedChild(w)) {
        LayoutDocked(w, box, scale);
        return;
      }
      bool page = w->GetParent() != nullptr && KindOf(w->GetParent()) == Kind::Pages;
      // Pages, anchored cards and docked bars get inner padding; other containers flow flush to
      // their edges.
      bool padded = page || !w->GetAttribute(L"anchor").empty() || !w->GetAttribute(L"dock").empty();
      double pad = padded ? metric::kPad * scale : 0;
      // A docked bar holds one row of controls in its middle.
      double top = w->GetAttribute(L"dock").empty() ? pad : std::max(0.0, (box.h - metric::kControlH * scale) / 2);
      LayoutFlow(w, Box{box.x + pad, box.y + top, box.w - 2 * pad, box.h - 2 * top}, scale);
      LayoutLoose(w, box, scale);
      return;
    }
    default: return;
  }
}

}  // namespace

Box BoxOf(const SWindow* w) {
  RECT r{};
  w->GetWindowRect(&r);
  return Box{static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right - r.left),
             static_cast<double>(r.bottom - r.top)};
}

// A widget counts as shown only if it and every ancestor are visible, each child of a pages
// control is its current page, and each panel of a group list belongs to a shown row.
bool IsShown(const SWindow* w) {
  for (const SWindow* cur = w; cur != nullptr; cur = cur->GetParent()) {
    if (!cur->IsVisible()) return false;
    const SWindow* parent = cur->GetParent();
    if (parent == nullptr) continue;
    if (KindOf(parent) == Kind::Pages) {
      const auto* pages = static_cast<const STabCtrl*>(parent);
      int cur_index = pages->GetCurSel();
      const auto& kids = parent->Children();
      if (cur_index < 0 || cur_index >= static_cast<int>(kids.size()) ||
          kids[static_cast<size_t>(cur_index)].get() != cur) {
        return false;
      }
    }
    if (KindOf(parent) == Kind::GroupList) {
      for (const auto& row : static_cast<const CTarnGroupList*>(parent)->PanelRows()) {
        if (row.panel == cur && !row.shown) return false;
      }
    }
  }
  return true;
}

void LayoutHost(SHostWnd* host, double scale, int width, int height) {
  SWindow* root = host->GetRoot();
  if (root == nullptr) return;
  // The root fills the host whatever its kind, and is laid out as a docked container. Without
  // docked children, that reduces to one padded flow plus the loose children.
  Place(root, Box{0, 0, static_cast<double>(width), static_cast<double>(height)});
  LayoutDocked(root, BoxOf(root), scale);
}

}  // namespace render
