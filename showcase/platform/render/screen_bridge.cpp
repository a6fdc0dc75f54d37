// The screen, on the widget side: keeps one X window per shown host window,
// lays out and paints the host's widget tree into it, turns mouse and
// keyboard input into the console's entry points (click, select, text,
// focus, event), and shows the control library's popups.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "showcase/platform/automation.h"
#include "showcase/platform/basalt.h"
#include "showcase/platform/hearth.h"
#include "showcase/platform/hearthres.h"
#include "showcase/platform/kestrel.h"
#include "showcase/platform/render/skin_palette.h"
#include "showcase/platform/render/widget_layout.h"
#include "showcase/platform/render/widget_painter.h"
#include "showcase/platform/render/widget_style.h"
#include "showcase/platform/render/x_screen.h"
#include "showcase/platform/screen.h"
#include "showcase/platform/standin_env.h"
#include "showcase/platform/text.h"

using namespace render;

namespace {

// Compared with the pointer's Manhattan distance from the press in root coordinates: moving 3
// right and 2 down sums to 5 and turns the press into a drag.
constexpr int kDragThreshold = 5;        // pixels before a press becomes a drag
// A toast given zero or fewer seconds shows for 2; more than kToastMaxSeconds is cut to it, so 45
// becomes 30.
constexpr int kToastDefaultSeconds = 2;  // a toast's time when none is given
constexpr int kToastMaxSeconds = 30;
// Scaled by Zoom() when used, so at zoom 1.5 a toast's text wraps at 630 device pixels.
constexpr double kToastMaxWidth = 420;  // design pixels
// Menu row height and side padding in design pixels; BuildMenu multiplies both by Zoom().
constexpr double kMenuRow = 32;
constexpr double kMenuPad = 14;
constexpr double kDialogPad = 20;
constexpr int kEvtContextMenu = 8111;
constexpr int kEvtTabItemHover = 29002;
constexpr int kEvtTabItemLeave = 29003;
constexpr int kEvtTabRightClick = 29006;
constexpr int kEvtTabTailIcon = 29007;
constexpr int kEvtTabClickAdd = 29008;
constexpr int kEvtTabDragOut = 29009;
// Raised on a password edit: kEvtPasswordNotDigit when a typed key is not a single digit,
// kEvtPasswordDone once a typed key brings the text to kPasswordDigits characters.
constexpr int kEvtPasswordDone = 26000;
constexpr int kEvtPasswordNotDigit = 27000;
constexpr int kPasswordDigits = 6;

using Clock = std::chrono::steady_clock;

// One per host window that has an X window; xid 0 means none has been created yet, presented false
// forces the next Present even when the drawing is unchanged, and picture keeps the last painting
// for overlays and PrintWindow snapshots.
struct Surface {
  HWND hwnd = nullptr;
  SHostWnd* host = nullptr;
  WindowId xid = 0;
  RECT rect{0, 0, 0, 0};
  bool shown = false;
  uint64_t z = 0;
  Painting painting;
  std::shared_ptr<Picture> picture;
  bool presented = false;
};

// A popup of the control library: a toast, a menu, a combo's drop-down or a
// message dialog, drawn by this module.
enum class PopupKind { Toast, Menu, DropDown, Dialog };

struct PopupItem {
  Box box;
  // Menu indices start at 0, so they never collide with the negative dialog parts.
  int index = 0;  // menu item, or dialog button (-1 close, -2 link, -3 left control)
};

// Toasts and drop-downs are removed by RemoveDonePopups; menus and dialogs stay in the list until
// RunModal erases them after reading result.
struct Popup {
  PopupKind kind = PopupKind::Toast;
  WindowId xid = 0;
  Box rect;  // on the screen
  DrawList ops;
  std::vector<PopupItem> items;
  // -100 means nothing is hovered; it lies outside every item index, including the dialog's -1 to
  // -3.
  int hover = -100;
  // Menus and drop-downs.
  std::vector<ScreenMenuItem>* menuItems = nullptr;
  std::vector<ScreenMenuItem> ownItems;
  bool multi = false;
  SComboBox* combo = nullptr;
  // Dialogs.
  ScreenDialog dialog;
  bool leftChecked = false;
  std::function<void()> onLink;
  // Ends: a toast's time; the result of a modal popup.
  Clock::time_point deadline;
  bool done = false;
  int result = -1;
  bool presented = false;
};

// The hit region and window geometry captured at button-down; OnRelease compares against them, and
// a caption drag moves from windowAtPress.
struct Press {
  HWND hwnd = nullptr;
  HitRegion region;
  bool active = false;
  int rootX = 0;
  int rootY = 0;
  RECT windowAtPress{0, 0, 0, 0};
  bool dragging = false;
};

// A single instance reached through S(); tried makes ScreenOpen attempt the X connection only
// once.
struct Screen {
  bool tried = false;
  bool active = false;
  std::ostream* out = nullptr;
  std::map<HWND, Surface> surfaces;
  std::vector<std::unique_ptr<Popup>> popups;  // bottom to top
  // Keyed by the numeric value of the device-context handle given to PrintWindow; EnvFor's
  // pictureOf looks pictures up here.
  std::map<uintptr_t, std::shared_ptr<const Picture>> snapshots;
  std::wstring skinFile;
  Palette palette;
  // Input.
  Press press;
  HWND hoverHwnd = nullptr;
  SWindow* hover = nullptr;
  SWindow* hoverTabs = nullptr;
  int hoverTab = -1;
  SWindow* caretEdit = nullptr;
  // -1 means no caret; caretEdit is the edit the caret index belongs to.
  int caret = -1;
  // The console on standard input.
  bool stdinOpen = true;
  // pending holds bytes after the last newline; lines is the queue of complete console lines, run
  // one per PumpOnce round.
  std::string pending;
  std::vector<std::string> lines;
};

Screen& S() {
  static Screen screen;
  return screen;
}

double Zoom() { return OM::GetAppZoomX(); }

// Reloads only when no palette is loaded yet or the current skin file changed since the last load.
const Palette& CurrentPalette() {
  Screen& s = S();
  if (s.palette.Empty() || s.skinFile != CurrentSkinFile()) {
    s.skinFile = CurrentSkinFile();
    // Before any skin was applied the controls draw in skin 0.
    std::string file = s.skinFile.empty() ? StandInResourceDir() + "/skins/skin_0.skin" : WideToUtf8(s.skinFile);
    s.palette = Palette::Load(file);
  }
  return s.palette;
}

// Only a host whose handle matches and whose window still exists counts, so a closed host's
// surface is dropped by Reconcile.
SHostWnd* HostOf(HWND hwnd) {
  for (SHostWnd* h : SHostWnd::AllHosts()) {
    if (h->m_hWnd == hwnd && h->IsWindow()) return h;
  }
  return nullptr;
}

Surface* SurfaceOfX(WindowId xid) {
  for (auto& kv : S().surfaces) {
    if (kv.second.xid == xid) return &kv.second;
  }
  return nullptr;
}

Popup* PopupOfX(WindowId xid) {
  for (auto& p : S().popups) {
    if (p->xid == xid) return p.get();
  }
  return nullptr;
}

// Scans from the top; the first popup that is not a toast and not yet done is the one taking
// input, and a drop-down counts.
Popup* TopModal() {
  auto& popups = S().popups;
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if ((*it)->kind != PopupKind::Toast && !(*it)->done) return it->get();
  }
  return nullptr;
}

// Uses the first text child of each caption child of the root, in order; without one the X window
// is titled "Vitrine".
std::string Title(SHostWnd* host) {
  SWindow* root = host->GetRoot();
  if (root != nullptr) {
    for (const auto& c : root->Children()) {
      if (KindOf(c.get()) != Kind::Caption) continue;
      for (const auto& t : c->Children()) {
        if (KindOf(t.get()) == Kind::Text) return WideToUtf8(t->GetWindowText());
      }
    }
  }
  return "Vitrine";
}

// ---- windows ----------------------------------------------------------

// Native windows of hosts get X windows; what the stand-in says of their
// place, size, visibility and order is carried over.
void Reconcile() {
  // Surfaces whose handle is no longer enumerated or whose host is gone lose their X window; hover
  // and press are cleared with them so input handling no longer points at that window.
  Screen& s = S();
  std::vector<WindowInfo> infos = EnumStandInWindows();
  std::map<HWND, WindowInfo> byHandle;
  for (const WindowInfo& info : infos) byHandle[info.hwnd] = info;
  for (auto it = s.surfaces.begin(); it != s.surfaces.end();) {
    if (byHandle.count(it->first) == 0 || HostOf(it->first) == nullptr) {
      xscreen::DestroyWindow(it->second.xid);
      if (s.hoverHwnd == it->first) {
        s.hoverHwnd = nullptr;
        s.hover = nullptr;
      }
      if (s.press.hwnd == it->first) s.press = Press{};
      it = s.surfaces.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Surface*> order;
  for (const WindowInfo& info : infos) {
    SHostWnd* host = HostOf(info.hwnd);
    if (host == nullptr) continue;
    // operator[] creates an empty surface for a new handle; its xid of 0 selects the creation
    // branch below.
    Surface& sf = s.surfaces[info.hwnd];
    const RECT& r = info.rect;
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (sf.xid == 0) {
      sf.hwnd = info.hwnd;
      sf.host = host;
      bool overlay = dynamic_cast<CTarnBubbleWnd*>(host) != nullptr;
      WindowId owner = 0;
      // The X owner is taken from the parent's surface only when that surface already exists.
      if (info.parent != nullptr && s.surfaces.count(info.parent) != 0) owner = s.surfaces[info.parent].xid;
      sf.xid = xscreen::CreateWindow(r.left, r.top, w, h, overlay ? WindowRole::Overlay : WindowRole::Frame, owner,
                                     Title(host));
      sf.rect = r;
    }
    sf.host = host;
    // A changed native rect moves the X window and forces a fresh Present.
    if (r.left != sf.rect.left || r.top != sf.rect.top || r.right != sf.rect.right || r.bottom != sf.rect.bottom) {
      xscreen::MoveWindow(sf.xid, r.left, r.top, w, h);
      sf.rect = r;
      sf.presented = false;
    }
    // A minimised window is hidden on screen even when marked visible.
    bool shown = info.visible && !info.minimized;
    if (shown != sf.shown) {
      xscreen::ShowWindow(sf.xid, shown);
      sf.shown = shown;
      sf.presented = false;
    }
    if (shown) order.push_back(&sf);
    sf.z = info.zorder;
  }
  // Shown surfaces sorted by ascending z, so each RaiseWindow puts the next above the one before.
  std::sort(order.begin(), order.end(), [](Surface* a, Surface* b) { return a->z < b->z; });
  // Persists across calls; restacking happens only when the shown order changes, and popups are
  // raised last so they stay above every window.
  static std::vector<HWND> lastOrder;
  std::vector<HWND> now;
  for (Surface* sf : order) now.push_back(sf->hwnd);
  if (now != lastOrder) {
    for (Surface* sf : order) xscreen::RaiseWindow(sf->xid);
    for (auto& p : s.popups) xscreen::RaiseWindow(p->xid);
    lastOrder = now;
  }
}

// Hover and pressed state reach the painter only for the surface they belong to; the caret index
// is passed only while the host's focused widget is the edit the caret was set for.
PaintEnv EnvFor(const Surface& sf) {
  Screen& s = S();
  PaintEnv env;
  env.palette = CurrentPalette();
  env.scale = Zoom();
  env.redRises = KestrelRedRises();
  if (s.hoverHwnd == sf.hwnd) env.hover = s.hover;
  if (s.press.active && s.press.hwnd == sf.hwnd) env.pressed = s.press.region.widget;
  SWindow* focus = sf.host->GetFocusedWidget();
  env.caret = focus != nullptr && focus == s.caretEdit ? s.caret : -1;
  env.pictureOf = [](uintptr_t dc) -> std::shared_ptr<const Picture> {
    auto it = S().snapshots.find(dc);
    return it == S().snapshots.end() ? nullptr : it->second;
  };
  // An overlay shows what it covers beneath it.
  if (dynamic_cast<CTarnBubbleWnd*>(sf.host) != nullptr) {
    HWND owner = GetParent(sf.hwnd);
    auto it = s.surfaces.find(owner);
    if (it != s.surfaces.end() && it->second.picture) env.underlay = it->second.picture;
  }
  return env;
}

// Lays out and paints every call, but sends to X only on first presentation or when the operations
// differ; the picture is rebuilt each time for overlays and snapshots.
void PaintSurface(Surface& sf) {
  int w = sf.rect.right - sf.rect.left;
  int h = sf.rect.bottom - sf.rect.top;
  LayoutHost(sf.host, Zoom(), w, h);
  Painting painting = PaintHost(sf.host, EnvFor(sf), w, h);
  if (!sf.presented || painting.ops != sf.painting.ops) {
    xscreen::Present(sf.xid, painting.ops, w, h);
    sf.presented = true;
  }
  sf.painting = std::move(painting);
  auto picture = std::make_shared<Picture>();
  picture->width = w;
  picture->height = h;
  picture->ops = sf.painting.ops;
  sf.picture = picture;
}

void PaintPopup(Popup& p);

void PaintAll() {
  std::vector<Surface*> order;
  for (auto& kv : S().surfaces) {
    if (kv.second.shown) order.push_back(&kv.second);
  }
  // Owners first, so an overlay shows what its owner shows now.
  std::sort(order.begin(), order.end(), [](Surface* a, Surface* b) {
    // Non-overlays sort before overlays; within the same kind, lower z comes first. With a an
    // overlay and b not, the comparator returns false, placing a after b.
    bool ao = dynamic_cast<CTarnBubbleWnd*>(a->host) != nullptr;
    bool bo = dynamic_cast<CTarnBubbleWnd*>(b->host) != nullptr;
    return ao != bo ? bo : a->z < b->z;
  });
  for (Surface* sf : order) PaintSurface(*sf);
  // Popups are painted after all windows, in list order from bottom to top.
  for (auto& p : S().popups) PaintPopup(*p);
}

// The drawing of a window as it is now, for PrintWindow.
void Snapshot(HWND hwnd, HDC dc) {
  // Reconciles first so a window shown just before PrintWindow has a surface; its fresh picture is
  // stored under the dc value for later Picture operations.
  Reconcile();
  auto it = S().surfaces.find(hwnd);
  if (it == S().surfaces.end()) return;
  PaintSurface(it->second);
  S().snapshots[reinterpret_cast<uintptr_t>(dc)] = it->second.picture;
}

// ---- popups -----------------------------------------------------------

DrawOp FillOp(const Box& b, const Rgba& c, double radius = 0) {
  DrawOp op;
  op.kind = OpKind::Fill;
  op.box = b;
  op.colour = c;
  op.radius = radius;
  return op;
}

DrawOp StrokeOp(const Box& b, const Rgba& c, double width, double radius = 0) {
  DrawOp op;
  op.kind = OpKind::Stroke;
  op.box = b;
  op.colour = c;
  op.width = width;
  op.radius = radius;
  return op;
}

DrawOp TextOp(const Box& b, const std::string& text, const Font& font, const Rgba& c, Align align = Align::Left,
              bool wrap = false) {
  DrawOp op;
  op.kind = OpKind::Text;
  op.box = b;
  op.text = text;
  op.font = font;
  op.colour = c;
  op.align = align;
  op.wrap = wrap;
  return op;
}

// With no usable owner, the shown non-overlay surface with the highest z is used; ties go to the
// later map entry, and if none has z above 0 the whole screen rect is used.
Box WindowBoxOnScreen(HWND hwnd) {
  RECT r{};
  if (hwnd == nullptr || !GetWindowRect(hwnd, &r)) {
    // No owner: the topmost shown window, else the screen.
    uint64_t best = 0;
    for (auto& kv : S().surfaces) {
      if (kv.second.shown && kv.second.z >= best && dynamic_cast<CTarnBubbleWnd*>(kv.second.host) == nullptr) {
        best = kv.second.z;
        r = kv.second.rect;
      }
    }
    if (best == 0) r = StandInScreenRect();
  }
  return Box{double(r.left), double(r.top), double(r.right - r.left), double(r.bottom - r.top)};
}

// Creates and shows the X window at the popup's screen rect and appends it on top; the returned
// pointer stays valid while the popup remains in the list.
Popup* AddPopup(std::unique_ptr<Popup> p) {
  p->xid = xscreen::CreateWindow(static_cast<int>(p->rect.x), static_cast<int>(p->rect.y), static_cast<int>(p->rect.w),
                                 static_cast<int>(p->rect.h), WindowRole::Overlay, 0, "Vitrine");
  xscreen::ShowWindow(p->xid, true);
  S().popups.push_back(std::move(p));
  return S().popups.back().get();
}

// Toasts go once their deadline passes and drop-downs once done; menus and dialogs are left for
// RunModal.
void RemoveDonePopups() {
  auto& popups = S().popups;
  auto now = Clock::now();
  for (auto it = popups.begin(); it != popups.end();) {
    Popup& p = **it;
    bool expired = p.kind == PopupKind::Toast && now >= p.deadline;
    if (expired || (p.done && p.kind == PopupKind::DropDown)) {
      xscreen::DestroyWindow(p.xid);
      it = popups.erase(it);
    } else {
      ++it;
    }
  }
}

struct IconStyle {
  const char* colour;
  const char* glyph;
};

// Toast icons: kinds 1 to 4 and the skin names.
IconStyle ToastIcon(const std::wstring& icon) {
  if (icon == L"kind1") return {"quote_green", "\u2713"};
  if (icon == L"kind3") return {"warning", "!"};
  if (icon == L"kind4") return {"quote_red", "\u00D7"};
  return {"accent", "i"};
}

// Size comes from the measured text: at zoom 1 a text measured 200 by 18 gives width 200+20+48 =
// 268 and height max(20,18)+32 = 52, the text box starting at x 52 and 200 wide.
void BuildToast(Popup& p, const std::wstring& icon, const std::string& text) {
  const Palette& pal = CurrentPalette();
  double z = Zoom();
  Font font{metric::kFontPx * z, false};
  double pad = 16 * z;
  double iconSide = 20 * z;
  TextSize t = xscreen::MeasureText(text, font, kToastMaxWidth * z);
  double w = std::min(kToastMaxWidth * z, t.w) + iconSide + 3 * pad;
  double h = std::max(iconSide, t.h) + 2 * pad;
  p.rect.w = w;
  p.rect.h = h;
  Box all{0, 0, w, h};
  p.ops.push_back(FillOp(all, pal.Get("toast_bg")));
  IconStyle style = ToastIcon(icon);
  Box ib{pad, (h - iconSide) / 2, iconSide, iconSide};
  DrawOp dot;
  dot.kind = OpKind::Ellipse;
  dot.box = ib;
  dot.colour = pal.Get(style.colour);
  p.ops.push_back(dot);
  p.ops.push_back(TextOp(ib, style.glyph, Font{metric::kFontPx * z, true}, pal.Get("text_white"), Align::Centre));
  p.ops.push_back(TextOp(Box{ib.Right() + pad, pad, w - iconSide - 3 * pad, h - 2 * pad}, text, font,
                         pal.Get("toast_text"), Align::Left, true));
}

// Rebuilt on every paint so hover and check marks follow the current state; width fits the widest
// item text, and for a drop-down it is never narrower than the combo box itself.
void BuildMenu(Popup& p) {
  const Palette& pal = CurrentPalette();
  double z = Zoom();
  Font font{metric::kFontPx * z, false};
  double row = kMenuRow * z;
  double pad = kMenuPad * z;
  double check = p.multi ? 20 * z : 0;
  double widest = 0;
  for (const ScreenMenuItem& item : *p.menuItems) {
    widest = std::max(widest, xscreen::MeasureText(WideToUtf8(item.text), font, 0).w);
  }
  if (p.combo != nullptr) widest = std::max(widest, p.rect.w - 2 * pad - check);
  p.rect.w = std::ceil(widest + 2 * pad + check);
  // Rows plus a 4-pixel inset top and bottom: three items at zoom 1 give 3*32+8 = 104.
  p.rect.h = row * static_cast<double>(p.menuItems->size()) + 8 * z;
  p.ops.clear();
  p.items.clear();
  Box all{0, 0, p.rect.w, p.rect.h};
  p.ops.push_back(FillOp(all, pal.Get("menu_bg")));
  p.ops.push_back(StrokeOp(all, pal.Get("border"), 1));
  for (size_t i = 0; i < p.menuItems->size(); ++i) {
    const ScreenMenuItem& item = (*p.menuItems)[i];
    Box b{4 * z, 4 * z + row * static_cast<double>(i), p.rect.w - 8 * z, row};
    if (p.hover == static_cast<int>(i)) p.ops.push_back(FillOp(b, pal.Get("menu_hover"), 3 * z));
    if (item.checked) p.ops.push_back(TextOp(Box{b.x + 6 * z, b.y, check, b.h}, "\u2713", font, pal.Get("accent")));
    p.ops.push_back(TextOp(Box{b.x + pad - 4 * z + check, b.y, b.w - 2 * pad - check, b.h}, WideToUtf8(item.text), font,
                           pal.Get("text_h1")));
    p.items.push_back(PopupItem{b, static_cast<int>(i)});
  }
}

// The body is laid out first to learn the height; background, caption and close cross are pushed
// before it so the body draws over them, and the border goes last.
void BuildDialog(Popup& p) {
  const Palette& pal = CurrentPalette();
  double z = Zoom();
  const ScreenDialog& d = p.dialog;
  Font font{metric::kFontPx * z, false};
  Font bold{metric::kTitleFontPx * z, true};
  double pad = kDialogPad * z;
  // The width is at least 300 design pixels, scaled by zoom.
  double w = std::max(300.0, static_cast<double>(d.width)) * z;
  double inner = w - 2 * pad;
  double y = 0;
  p.ops.clear();
  p.items.clear();
  std::vector<DrawOp> body;
  double captionH = 44 * z;
  y = captionH + pad;
  if (!d.contentTitle.empty()) {
    TextSize t = xscreen::MeasureText(WideToUtf8(d.contentTitle), bold, inner);
    body.push_back(
        TextOp(Box{pad, y, inner, t.h}, WideToUtf8(d.contentTitle), bold, pal.Get("text_h1"), Align::Left, true));
    y += t.h + 8 * z;
  }
  if (!d.contentText.empty()) {
    TextSize t = xscreen::MeasureText(WideToUtf8(d.contentText), font, inner);
    body.push_back(
        TextOp(Box{pad, y, inner, t.h}, WideToUtf8(d.contentText), font, pal.Get("text_h2"), Align::Left, true));
    y += t.h + 8 * z;
  }
  if (!d.linkText.empty()) {
    TextSize t = xscreen::MeasureText(WideToUtf8(d.linkText), font, 0);
    Box lb{pad, y, t.w, t.h};
    body.push_back(TextOp(lb, WideToUtf8(d.linkText), font, pal.Get("text_link_normal")));
    p.items.push_back(PopupItem{lb, -2});
    y += t.h + 8 * z;
  }
  y += 8 * z;
  double buttonH = metric::kControlH * z;
  double x = w - pad;
  // Buttons are placed right to left starting from the last, so button 0 ends up leftmost and is
  // drawn as the primary one.
  for (size_t i = d.buttons.size(); i-- > 0;) {
    TextSize t = xscreen::MeasureText(WideToUtf8(d.buttons[i]), font, 0);
    double bw = std::max(72 * z, t.w + 2 * metric::kButtonPad * z);
    Box bb{x - bw, y, bw, buttonH};
    bool primary = i == 0;
    body.push_back(FillOp(bb, primary ? pal.Get("TB1_W") : pal.Get("button_bg"), metric::kRadius * z));
    if (!primary) body.push_back(StrokeOp(bb, pal.Get("border"), z, metric::kRadius * z));
    if (p.hover == static_cast<int>(i)) body.push_back(FillOp(bb, pal.Get("hover"), metric::kRadius * z));
    body.push_back(TextOp(bb, WideToUtf8(d.buttons[i]), font, primary ? pal.Get("TB1_W_text") : pal.Get("button_text"),
                          Align::Centre));
    p.items.push_back(PopupItem{bb, static_cast<int>(i)});
    x = bb.x - metric::kGap * z;
  }
  if (d.leftCtrlKind != 0 && !d.leftCtrlText.empty()) {
    std::string text = WideToUtf8(d.leftCtrlText);
    TextSize t = xscreen::MeasureText(text, font, 0);
    // Kind 1 draws a 16-pixel check box before the text; kind 2 colours the text as a link; any
    // other non-zero kind shows plain text.
    double box = d.leftCtrlKind == 1 ? 16 * z : 0;
    Box lb{pad, y, box + (box > 0 ? 6 * z : 0) + t.w, buttonH};
    if (box > 0) {
      Box cb{pad, y + (buttonH - box) / 2, box, box};
      body.push_back(p.leftChecked ? FillOp(cb, pal.Get("accent"), 3 * z)
                                   : StrokeOp(cb, pal.Get("border"), 1.2 * z, 3 * z));
      if (p.leftChecked) body.push_back(TextOp(cb, "\u2713", font, pal.Get("text_white"), Align::Centre));
    }
    body.push_back(TextOp(Box{pad + box + (box > 0 ? 6 * z : 0), y, t.w, buttonH}, text, font,
                          d.leftCtrlKind == 2 ? pal.Get("text_link_normal") : pal.Get("text_h1")));
    p.items.push_back(PopupItem{lb, -3});
  }
  y += buttonH + pad;
  p.rect.w = w;
  p.rect.h = y;
  Box all{0, 0, w, y};
  p.ops.push_back(FillOp(all, pal.Get("dialog_bg")));
  p.ops.push_back(FillOp(Box{0, 0, w, captionH}, pal.Get("caption_bg")));
  p.ops.push_back(
      TextOp(Box{pad, 0, w - 2 * pad - captionH, captionH}, WideToUtf8(d.title), bold, pal.Get("caption_text")));
  Box close{w - captionH, 0, captionH, captionH};
  // The close cross is two lines through the centre of the caption's right square; at zoom 1 g is
  // 8.8.
  double g = captionH * 0.2;
  double cx = close.x + captionH / 2;
  double cy = captionH / 2;
  DrawOp l1;
  l1.kind = OpKind::Line;
  l1.colour = pal.Get("caption_text");
  l1.width = 1.3 * z;
  l1.box = Box{cx - g, cy - g, 2 * g, 2 * g};
  DrawOp l2 = l1;
  // A negative width makes this line run from (cx+g, cy-g) to (cx-g, cy+g), crossing the first.
  l2.box = Box{cx + g, cy - g, -2 * g, 2 * g};
  p.ops.push_back(l1);
  p.ops.push_back(l2);
  // Pushed after the body items; OnPress takes the first item containing the point.
  p.items.push_back(PopupItem{close, -1});
  p.ops.insert(p.ops.end(), body.begin(), body.end());
  p.ops.push_back(StrokeOp(all, pal.Get("border"), 1));
}

// Menus and dialogs are rebuilt each paint; the X window is moved to the popup's rect only before
// its first presentation.
void PaintPopup(Popup& p) {
  if (p.kind == PopupKind::Menu || p.kind == PopupKind::DropDown) BuildMenu(p);
  if (p.kind == PopupKind::Dialog) BuildDialog(p);
  if (!p.presented) {
    xscreen::MoveWindow(p.xid, static_cast<int>(p.rect.x), static_cast<int>(p.rect.y), static_cast<int>(p.rect.w),
                        static_cast<int>(p.rect.h));
  }
  xscreen::Present(p.xid, p.ops, static_cast<int>(p.rect.w), static_cast<int>(p.rect.h));
  p.presented = true;
}

// Runs the loop until the popup is done, then removes it.
bool PumpOnce(bool wait);

// Pumps rounds until the popup is done or the screen closes, then erases it; the result stays -1
// when the screen closed first.
int RunModal(Popup* popup) {
  while (!popup->done && S().active) PumpOnce(true);
  int result = popup->result;
  auto& popups = S().popups;
  for (auto it = popups.begin(); it != popups.end(); ++it) {
    if (it->get() == popup) {
      xscreen::DestroyWindow(popup->xid);
      popups.erase(it);
      break;
    }
  }
  return result;
}

// Items are copied from the combo's list box with the current selection checked, and the list
// opens 2 pixels below the combo in screen coordinates; it is not run modally, so a later press or
// RemoveDonePopups ends it.
void OpenDropDown(SComboBox* combo, HWND hwnd) {
  RECT host{};
  GetWindowRect(hwnd, &host);
  Box b = BoxOf(combo);
  auto p = std::make_unique<Popup>();
  p->kind = PopupKind::DropDown;
  p->combo = combo;
  SListBox* list = combo->GetListBox();
  for (int i = 0; i < list->GetCount(); ++i) {
    p->ownItems.push_back(ScreenMenuItem{ResolveStringRef(list->GetText(i)), i == list->GetCurSel()});
  }
  p->menuItems = &p->ownItems;
  p->rect = Box{host.left + b.x, host.top + b.Bottom() + 2, b.w, 0};
  BuildMenu(*p);
  AddPopup(std::move(p));
}

// A press on a popup item.
void ActivatePopupItem(Popup& p, int index) {
  if (p.kind == PopupKind::DropDown) {
    p.done = true;
    if (p.combo != nullptr) p.combo->OnUserSelect(index);
    return;
  }
  if (p.kind == PopupKind::Menu) {
    if (p.multi) {
      (*p.menuItems)[static_cast<size_t>(index)].checked = !(*p.menuItems)[static_cast<size_t>(index)].checked;
      return;
    }
    p.result = index;
    p.done = true;
    return;
  }
  if (p.kind != PopupKind::Dialog) return;
  if (index == -2) {
    if (p.onLink) p.onLink();
    return;
  }
  if (index == -3) {
    // Only a check box (kind 1) toggles; other left controls do nothing here.
    if (p.dialog.leftCtrlKind == 1) p.leftChecked = !p.leftChecked;
    return;
  }
  p.result = index;
  p.done = true;
}

// ---- input ------------------------------------------------------------

const HitRegion* HitAt(Surface& sf, int x, int y) {
  const auto& hits = sf.painting.hits;
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (it->box.Contains(x, y)) return &*it;
  }
  return nullptr;
}

// Tab hover events fire only when the tab control or tab index changes, leave on the old control
// before hover on the new one, even when both are the same control.
void SetHover(HWND hwnd, SWindow* widget, SWindow* tabs, int tab) {
  Screen& s = S();
  s.hoverHwnd = hwnd;
  s.hover = widget;
  if (tabs != s.hoverTabs || tab != s.hoverTab) {
    SWindow* oldTabs = s.hoverTabs;
    s.hoverTabs = tabs;
    s.hoverTab = tab;
    if (oldTabs != nullptr) {
      EventArgs leave(oldTabs, kEvtTabItemLeave);
      oldTabs->FireEvent(leave);
    }
    if (tabs != nullptr) {
      EventArgs hover(tabs, kEvtTabItemHover);
      tabs->FireEvent(hover);
    }
  }
}

// The character index under x in an edit.
int CaretAt(SWindow* edit, double x) {
  Box b = BoxOf(edit);
  double local = x - b.x - metric::kEditPad * Zoom();
  size_t n = edit->GetWindowText().size();
  for (size_t i = 0; i < n; ++i) {
    double mid = (CaretOffset(edit, Zoom(), i) + CaretOffset(edit, Zoom(), i + 1)) / 2;
    if (local < mid) return static_cast<int>(i);
  }
  return static_cast<int>(n);
}

// A finished click on a region, through the console's entry points.
void Activate(HWND hwnd, const HitRegion& r, int x) {
  SWindow* w = r.widget;
  switch (r.part) {
    case HitPart::Click:
      w->OnUserClick();
      // The caret moves to the click only when the click left the edit focused.
      if (KindOf(w) == Kind::Edit && w->IsFocused()) {
        S().caretEdit = w;
        S().caret = CaretAt(w, x);
      }
      break;
    case HitPart::Select: w->OnUserSelect(r.index); break;
    case HitPart::TabTail: {
      EventArgs evt(w, kEvtTabTailIcon);
      w->FireEvent(evt);
      break;
    }
    case HitPart::TabAdd: {
      EventArgs evt(w, kEvtTabClickAdd);
      w->FireEvent(evt);
      break;
    }
    case HitPart::Combo:
      // A disabled combo ignores the click; an enabled one takes focus before its list opens.
      if (auto* combo = dynamic_cast<SComboBox*>(w); combo != nullptr && !combo->IsDisabled()) {
        if (w->GetHost() != nullptr) w->GetHost()->SetFocusedWidget(w);
        OpenDropDown(combo, hwnd);
      }
      break;
    case HitPart::GroupItem: {
      // The click event is raised on the item's parent list, not on the item panel.
      SWindow* list = w->GetParent();
      if (list != nullptr) {
        EventArgs evt(list, EVT_GROUPLIST_ITEM_CLICK);
        list->FireEvent(evt);
      }
      break;
    }
    case HitPart::Retry: {
      EventArgs evt(w, LoadingRetryEvent(w));
      w->FireEvent(evt);
      break;
    }
    case HitPart::Caption: break;
  }
}

// Dropping a dragged tab: onto another tab moves it there, outside the
// control it is dragged out.
void DropTab(Surface& sf, const HitRegion& from, int x, int y) {
  auto* tabs = dynamic_cast<CTarnTabCtrlBase*>(from.widget);
  if (tabs == nullptr) return;
  const HitRegion* at = HitAt(sf, x, y);
  // A drop on another tab of the same control moves the item and selects it at its new place with
  // notification.
  if (at != nullptr && at->widget == from.widget && at->part == HitPart::Select) {
    if (tabs->MoveItem(from.index, at->index)) tabs->SetCurSelByOrder(at->index, true);
    return;
  }
  // Dropped inside the control but not on a tab, nothing happens.
  if (!BoxOf(tabs).Contains(x, y)) {
    EventArgs evt(tabs, kEvtTabDragOut);
    tabs->FireEvent(evt);
  }
}

// Only a tab of a tab control whose dragable attribute is "1" may be dragged.
bool TabDragAllowed(const HitRegion& r) {
  return r.part == HitPart::Select && KindOf(r.widget) == Kind::Tabs && AttrIs(r.widget, L"dragable", L"1");
}

// Presses on a popup are taken by it, button 1 activating an item and any other press swallowed; a
// press beside an open menu closes it and still reaches the window, while a drop-down's or
// dialog's absorbs the press.
void OnPress(const InputEvent& ev) {
  Screen& s = S();
  SetStandInCursorPos(ev.rootX, ev.rootY);
  Popup* modal = TopModal();
  if (Popup* p = PopupOfX(ev.window)) {
    for (const PopupItem& item : p->items) {
      if (item.box.Contains(ev.x, ev.y) && ev.button == 1) {
        ActivatePopupItem(*p, item.index);
        return;
      }
    }
    return;
  }
  if (modal != nullptr) {
    // A click beside a menu closes it; a dialog keeps the others disabled.
    if (modal->kind != PopupKind::Dialog) modal->done = true;
    if (modal->kind == PopupKind::DropDown) return;
    if (modal->kind == PopupKind::Dialog) return;
  }
  Surface* sf = SurfaceOfX(ev.window);
  if (sf == nullptr) return;
  const HitRegion* r = HitAt(*sf, ev.x, ev.y);
  // A press on empty space clears the host's focus.
  if (r == nullptr) {
    sf->host->SetFocusedWidget(nullptr);
    return;
  }
  // The right button raises an event at once and records no press: a tab right-click on tabs, the
  // context-menu event elsewhere.
  if (ev.button == 3) {
    if (KindOf(r->widget) == Kind::Tabs && r->part == HitPart::Select) {
      EventArgs evt(r->widget, kEvtTabRightClick);
      r->widget->FireEvent(evt);
      return;
    }
    EventArgs evt(r->widget, kEvtContextMenu);
    r->widget->FireEvent(evt);
    return;
  }
  if (ev.button != 1) return;
  // Only the left button starts a press, which OnRelease completes.
  s.press = Press{sf->hwnd, *r, true, ev.rootX, ev.rootY, sf->rect, false};
}

// Over a popup only its hover index changes; during a caption drag the window follows the pointer
// and hover is not updated.
void OnMotion(const InputEvent& ev) {
  Screen& s = S();
  SetStandInCursorPos(ev.rootX, ev.rootY);
  if (Popup* p = PopupOfX(ev.window)) {
    int hover = -100;
    for (const PopupItem& item : p->items) {
      if (item.box.Contains(ev.x, ev.y)) hover = item.index;
    }
    p->hover = hover;
    return;
  }
  Surface* sf = SurfaceOfX(ev.window);
  if (sf == nullptr) return;
  Press& pr = s.press;
  if (pr.active && pr.hwnd == sf->hwnd) {
    int dx = ev.rootX - pr.rootX;
    int dy = ev.rootY - pr.rootY;
    // Once set, dragging stays on until release even if the pointer returns near the start.
    if (!pr.dragging && std::abs(dx) + std::abs(dy) >= kDragThreshold) pr.dragging = true;
    if (pr.dragging && pr.region.part == HitPart::Caption) {
      const RECT& r = pr.windowAtPress;
      ::MoveWindow(sf->hwnd, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
      return;
    }
  }
  const HitRegion* r = HitAt(*sf, ev.x, ev.y);
  // Tab hover is tracked only for the select part of a tab control.
  SWindow* tabs = r != nullptr && KindOf(r->widget) == Kind::Tabs && r->part == HitPart::Select ? r->widget : nullptr;
  SetHover(sf->hwnd, r == nullptr ? nullptr : r->widget, tabs, tabs == nullptr ? -1 : r->index);
}

// The press is cleared before anything runs; a drag ends in a tab drop when allowed, else in
// nothing, and a click counts only when released over the same widget, part and index in the same
// window.
void OnRelease(const InputEvent& ev) {
  Screen& s = S();
  if (ev.button != 1 || !s.press.active) return;
  Press pr = s.press;
  s.press = Press{};
  Surface* sf = SurfaceOfX(ev.window);
  auto it = s.surfaces.find(pr.hwnd);
  if (it == s.surfaces.end()) return;
  if (pr.dragging) {
    if (TabDragAllowed(pr.region)) {
      const RECT& r = it->second.rect;
      // Release coordinates are made relative to the pressing window, since the pointer may be
      // over another window by now.
      DropTab(it->second, pr.region, ev.rootX - r.left, ev.rootY - r.top);
    }
    return;
  }
  if (sf == nullptr || sf->hwnd != pr.hwnd) return;
  const HitRegion* r = HitAt(*sf, ev.x, ev.y);
  if (r == nullptr || r->widget != pr.region.widget || r->part != pr.region.part || r->index != pr.region.index) return;
  Activate(sf->hwnd, pr.region, ev.x);
}

// Keys edit the focused edit's text through the console's typing entry.
void EditKey(SWindow* edit, const InputEvent& ev) {
  Screen& s = S();
  std::wstring text = edit->GetWindowText();
  // Switching to another edit starts the caret at that edit's end.
  if (s.caretEdit != edit) {
    s.caretEdit = edit;
    s.caret = static_cast<int>(text.size());
  }
  size_t caret = std::min(text.size(), static_cast<size_t>(std::max(0, s.caret)));
  std::wstring next = text;
  size_t nextCaret = caret;
  // A password edit accepts only single digits unless its password attribute is "false".
  bool password = edit->IsClass(L"tarnpasswdedit") && !AttrIs(edit, L"password", L"false");
  switch (ev.key) {
    case KeyName::Text: {
      std::wstring typed = Utf8ToWide(ev.text);
      if (password && (typed.size() != 1 || typed[0] < L'0' || typed[0] > L'9')) {
        EventArgs evt(edit, kEvtPasswordNotDigit);
        edit->FireEvent(evt);
        return;
      }
      next.insert(caret, typed);
      nextCaret = caret + typed.size();
      break;
    }
    case KeyName::Backspace:
      if (caret == 0) return;
      next.erase(caret - 1, 1);
      nextCaret = caret - 1;
      break;
    case KeyName::Delete:
      if (caret >= text.size()) return;
      next.erase(caret, 1);
      break;
    case KeyName::Left: s.caret = static_cast<int>(caret > 0 ? caret - 1 : 0); return;
    case KeyName::Right: s.caret = static_cast<int>(std::min(text.size(), caret + 1)); return;
    case KeyName::Home: s.caret = 0; return;
    case KeyName::End: s.caret = static_cast<int>(text.size()); return;
    default: return;
  }
  edit->OnUserType(next);
  std::wstring now = edit->GetWindowText();
  s.caret = static_cast<int>(now == next ? nextCaret : now.size());
  // Only typed characters finish a password, so deleting back below six and retyping fires again.
  if (password && ev.key == KeyName::Text && static_cast<int>(now.size()) >= kPasswordDigits) {
    EventArgs evt(edit, kEvtPasswordDone);
    edit->FireEvent(evt);
    s.caret = static_cast<int>(edit->GetWindowText().size());
  }
}

// While a modal popup is open it takes every key: Escape ends it with -1, Enter ends a dialog with
// button 0, other keys are dropped.
void OnKey(const InputEvent& ev) {
  if (Popup* modal = TopModal()) {
    if (ev.key == KeyName::Escape) {
      modal->result = -1;
      modal->done = true;
    } else if (ev.key == KeyName::Enter && modal->kind == PopupKind::Dialog) {
      modal->result = 0;
      modal->done = true;
    }
    return;
  }
  Surface* sf = SurfaceOfX(ev.window);
  if (sf == nullptr) return;
  SWindow* focus = sf->host->GetFocusedWidget();
  if (focus != nullptr && KindOf(focus) == Kind::Edit && !focus->IsDisabled()) EditKey(focus, ev);
}

// Only synthetic notices are used, and equal geometry is ignored; rect is updated before the
// native move so Reconcile then sees no difference and leaves the X window in place.
void OnConfigure(const InputEvent& ev) {
  Surface* sf = SurfaceOfX(ev.window);
  if (sf == nullptr || !ev.synthetic) return;
  const RECT& r = sf->rect;
  if (ev.rootX == r.left && ev.rootY == r.top && ev.width == r.right - r.left && ev.height == r.bottom - r.top) return;
  sf->rect = RECT{ev.rootX, ev.rootY, ev.rootX + ev.width, ev.rootY + ev.height};
  ::MoveWindow(sf->hwnd, ev.rootX, ev.rootY, ev.width, ev.height, TRUE);
}

void HandleEvent(const InputEvent& ev) {
  switch (ev.kind) {
    case InputKind::ButtonDown: OnPress(ev); break;
    case InputKind::ButtonUp: OnRelease(ev); break;
    case InputKind::PointerMove: OnMotion(ev); break;
    case InputKind::PointerLeave:
      // Leaving is ignored during a press, so hover stays while dragging.
      if (SurfaceOfX(ev.window) != nullptr && !S().press.active) SetHover(nullptr, nullptr, nullptr, -1);
      break;
    case InputKind::KeyDown: OnKey(ev); break;
    case InputKind::Moved: OnConfigure(ev); break;
    case InputKind::CloseRequest:
      // A close request only posts WM_CLOSE; the X window goes when Reconcile no longer finds the
      // host.
      if (Surface* sf = SurfaceOfX(ev.window)) PostMessageW(sf->hwnd, WM_CLOSE, 0, 0);
      break;
    case InputKind::Exposed:
      // The next PaintSurface presents again even if its drawing is unchanged.
      if (Surface* sf = SurfaceOfX(ev.window)) sf->presented = false;
      break;
  }
}

// Caret follows the focus: another edit starts at its end.
void KeepCaret() {
  Screen& s = S();
  for (auto& kv : s.surfaces) {
    SWindow* focus = kv.second.host->GetFocusedWidget();
    if (focus != nullptr && focus == s.caretEdit) return;
  }
  s.caretEdit = nullptr;
  s.caret = -1;
}

// Drains every queued X event; reports whether there was any.
bool HandleXInput() {
  bool any = false;
  InputEvent ev;
  while (xscreen::NextEvent(&ev)) {
    HandleEvent(ev);
    any = true;
  }
  return any;
}

// Finished popups go first, then windows are brought in line with their hosts before the caret
// check and painting, and the whole is flushed.
void Refresh() {
  RemoveDonePopups();
  Reconcile();
  KeepCaret();
  PaintAll();
  xscreen::Flush();
}

// ---- the console ------------------------------------------------------

void ReadStdin() {
  Screen& s = S();
  char buf[4096];
  ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    s.stdinOpen = false;
    if (!s.pending.empty()) s.lines.push_back(s.pending);
    s.pending.clear();
    return;
  }
  s.pending.append(buf, static_cast<size_t>(n));
  size_t nl = 0;
  while ((nl = s.pending.find('\n')) != std::string::npos) {
    std::string line = s.pending.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    s.lines.push_back(line);
    s.pending.erase(0, nl + 1);
  }
}

// -1 with no toasts makes poll wait without limit; one millisecond is added so poll wakes just
// after a deadline, and one already past gives 1.
int MillisToNextToast() {
  int best = -1;
  auto now = Clock::now();
  for (auto& p : S().popups) {
    if (p->kind != PopupKind::Toast) continue;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p->deadline - now).count();
    int wait = static_cast<int>(std::max<long long>(0, ms) + 1);
    best = best < 0 ? wait : std::min(best, wait);
  }
  return best;
}

// One round: X input, one console line, the toasts' time; then the windows
// are brought up to date. Waits for something to happen when asked.
bool PumpOnce(bool wait) {
  Screen& s = S();
  bool did = HandleXInput();
  if (!did && !s.lines.empty()) {
    std::string line = s.lines.front();
    s.lines.erase(s.lines.begin());
    RunAutomationCommand(line, *s.out);
    s.out->flush();
    did = true;
  }
  Refresh();
  if (did || !wait) return true;
  pollfd fds[2];
  int count = 0;
  fds[count++] = pollfd{xscreen::Fd(), POLLIN, 0};
  if (s.stdinOpen) fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
  int rc = poll(fds, static_cast<nfds_t>(count), MillisToNextToast());
  // fds[1] is standard input only when it was added, hence the count check.
  if (rc > 0 && count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadStdin();
  return true;
}

// The message loop's source: returns as soon as a round may have posted
// messages; never runs dry while the windows are open.
bool IdleSource() {
  PumpOnce(true);
  return S().active;
}

// Left, top, right and bottom rounded: Box{10.4, 20.6, 100, 50} gives "10,21,110,71".
std::string RectText(const Box& b) {
  std::ostringstream o;
  o << std::lround(b.x) << "," << std::lround(b.y) << "," << std::lround(b.Right()) << "," << std::lround(b.Bottom());
  return o.str();
}

// Numbers shown widgets in pre-order from *next; a hidden widget is skipped with all its children,
// and ids lets text records name their widget.
void Describe(const SWindow* w, int parent, int* next, std::map<const SWindow*, int>* ids,
              std::vector<std::string>* out) {
  if (!IsShown(w)) return;
  int id = (*next)++;
  (*ids)[w] = id;
  std::string name = WideToUtf8(w->GetName());
  out->push_back("widget " + std::to_string(id) + " parent=" + std::to_string(parent) +
                 " name=" + (name.empty() ? "-" : name) + " class=" + WideToUtf8(w->GetObjectClass()) +
                 " rect=" + RectText(BoxOf(w)));
  for (const auto& c : w->Children()) Describe(c.get(), id, next, ids, out);
}

}  // namespace

// The first call decides: VITRINE_HEADLESS=1 stays headless, a failed open reports why only when
// DISPLAY is set, and success passes the screen size on and hooks PrintWindow to Snapshot.
bool ScreenOpen() {
  Screen& s = S();
  if (s.tried) return s.active;
  s.tried = true;
  const char* headless = std::getenv("VITRINE_HEADLESS");
  if (headless != nullptr && std::string(headless) == "1") return false;
  std::string why;
  if (!xscreen::Open(&why)) {
    if (std::getenv("DISPLAY") != nullptr) std::cerr << "vitrine: " << why << "; running headless\n";
    return false;
  }
  int w = 0;
  int h = 0;
  xscreen::ScreenSize(&w, &h);
  SetStandInScreenSize(w, h);
  SetPrintWindowHook(Snapshot);
  s.active = true;
  return true;
}

bool ScreenActive() { return S().active; }

// Popups' X windows are destroyed one by one; surfaces are dropped and the hook removed before the
// connection closes.
void ScreenClose() {
  Screen& s = S();
  if (!s.active) return;
  for (auto& p : s.popups) xscreen::DestroyWindow(p->xid);
  s.popups.clear();
  s.surfaces.clear();
  SetPrintWindowHook(nullptr);
  xscreen::Close();
  s.active = false;
}

// out receives console command output; the message loop then draws on IdleSource.
void InstallScreenLoop(std::ostream& out) {
  S().out = &out;
  SetIdleMessageSource(IdleSource);
}

// Syncs, drains all input the server sent, refreshes, then syncs again so the drawing has reached
// the server.
void ScreenSync() {
  if (!S().active) return;
  xscreen::Sync();
  while (HandleXInput()) {}
  Refresh();
  xscreen::Sync();
}

// Refreshes first so layout and painting are current; text lines name their widget by id, or 0
// when it was not listed.
std::vector<std::string> ScreenDescribeLayout(HWND hWnd) {
  std::vector<std::string> out;
  if (!S().active) return out;
  Refresh();
  auto it = S().surfaces.find(hWnd);
  if (it == S().surfaces.end() || it->second.host->GetRoot() == nullptr) return out;
  Surface& sf = it->second;
  std::map<const SWindow*, int> ids;
  int next = 1;
  for (const auto& c : sf.host->GetRoot()->Children()) Describe(c.get(), 0, &next, &ids, &out);
  for (const TextRecord& t : sf.painting.texts) {
    auto id = ids.find(t.widget);
    std::ostringstream line;
    line << "text " << (id == ids.end() ? 0 : id->second) << " box=" << RectText(t.box) << " size=" << t.size.w << ","
         << t.size.h << " unknown=" << t.size.unknownGlyphs;
    out.push_back(line.str());
  }
  return out;
}

// Centred horizontally over the owner, a third of the way down plus the scaled offset; older
// toasts are expired and removed first, so one toast shows at a time.
void ScreenShowToast(HWND owner, const std::wstring& iconName, const std::wstring& text, int offset, int seconds) {
  if (!S().active) return;
  auto p = std::make_unique<Popup>();
  p->kind = PopupKind::Toast;
  BuildToast(*p, iconName, WideToUtf8(text));
  Box over = WindowBoxOnScreen(owner);
  p->rect.x = over.x + (over.w - p->rect.w) / 2;
  p->rect.y = over.y + over.h / 3 + offset * Zoom();
  int shown = seconds > 0 ? std::min(seconds, kToastMaxSeconds) : kToastDefaultSeconds;
  p->deadline = Clock::now() + std::chrono::seconds(shown);
  // A new toast takes the place of the one showing.
  for (auto& old : S().popups) {
    if (old->kind == PopupKind::Toast) old->deadline = Clock::now();
  }
  RemoveDonePopups();
  AddPopup(std::move(p));
}

// A null or empty item list returns -1 without showing anything; the menu is pushed left and up to
// fit the screen and returns the item chosen, or -1 on Escape or a click beside it, which is also
// how a multi-select menu ends.
int ScreenTrackMenu(int x, int y, HWND /*owner*/, std::vector<ScreenMenuItem>* items, bool multiSelect) {
  if (!S().active || items == nullptr || items->empty()) return -1;
  auto p = std::make_unique<Popup>();
  p->kind = PopupKind::Menu;
  p->menuItems = items;
  p->multi = multiSelect;
  p->rect = Box{double(x), double(y), 0, 0};
  BuildMenu(*p);
  RECT screen = StandInScreenRect();
  p->rect.x = std::min(p->rect.x, screen.right - p->rect.w);
  p->rect.y = std::min(p->rect.y, screen.bottom - p->rect.h);
  return RunModal(AddPopup(std::move(p)));
}

// Centred over the owner; returns the button index, -1 from the close box or Escape, 0 from Enter.
int ScreenRunDialog(HWND owner, const ScreenDialog& dialog, const std::function<void()>& onLink) {
  if (!S().active) return -1;
  auto p = std::make_unique<Popup>();
  p->kind = PopupKind::Dialog;
  p->dialog = dialog;
  p->onLink = onLink;
  BuildDialog(*p);
  Box over = WindowBoxOnScreen(owner);
  p->rect.x = over.x + (over.w - p->rect.w) / 2;
  p->rect.y = over.y + (over.h - p->rect.h) / 2;
  return RunModal(AddPopup(std::move(p)));
}
