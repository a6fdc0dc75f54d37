// Places the widgets of a host window. Docked children ("dock" top, left,
// bottom, fill) take the window's edges; the others go in rows in the order
// of the layout, each at the natural size of its kind: "br" starts a row,
// "block" takes a whole one, "align" right packs to the row's end. An
// explicit "pos" always wins (design pixels relative to the parent), and a
// widget with an "anchor" sits beside that point on its "side".
#pragma once

#include "showcase/platform/render/draw_list.h"
#include "showcase/platform/soui.h"

namespace render {

// Sets the placed rectangle (device pixels of the window) of every shown
// widget of the host; scale is device pixels per design pixel.
void LayoutHost(SHostWnd* host, double scale, int width, int height);

// Shown: visible with all its ancestors, on the current page of a page
// control and not in a collapsed group.
bool IsShown(const SWindow* w);

Box BoxOf(const SWindow* w);

}  // namespace render
