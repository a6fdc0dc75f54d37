// Draws a laid-out host window into a draw list, in the colours of the
// current skin, and notes what can be clicked and where each text went.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "showcase/platform/render/draw_list.h"
#include "showcase/platform/render/skin_palette.h"
#include "showcase/platform/soui.h"

namespace render {

// What a press on a region does.
enum class HitPart {
  Click,      // the widget's click (buttons, radios, edits, the background of a bubble)
  Select,     // selects item index (tree, page tabs, group headers)
  TabTail,    // the tail icon of tab index
  TabAdd,     // the add button of a tab control
  Combo,      // opens the drop-down of a combo box
  GroupItem,  // an item row of a group list
  Retry,      // the retry link of a loading-failure control
  Caption,    // drags the window
};

struct HitRegion {
  SWindow* widget = nullptr;
  Box box;
  HitPart part = HitPart::Click;
  int index = 0;
};

// A text as drawn: the widget, the box it was laid into and its size.
struct TextRecord {
  const SWindow* widget = nullptr;
  Box box;
  TextSize size;
  std::string text;
};

struct PaintEnv {
  Palette palette;
  double scale = 1;
  bool redRises = true;
  const SWindow* hover = nullptr;
  const SWindow* pressed = nullptr;
  int caret = -1;  // in the focused edit, in characters; -1 at the end
  // What a device context passed as a bubble picture holds.
  std::function<std::shared_ptr<const Picture>(uintptr_t dc)> pictureOf;
  // Drawn first, under everything: what the overlay covers.
  std::shared_ptr<const Picture> underlay;
};

struct Painting {
  DrawList ops;
  std::vector<HitRegion> hits;  // later regions lie above earlier ones
  std::vector<TextRecord> texts;
};

Painting PaintHost(SHostWnd* host, const PaintEnv& env, int width, int height);

// The x offset of a caret after count characters of an edit's text.
double CaretOffset(const SWindow* edit, double scale, size_t count);

}  // namespace render
