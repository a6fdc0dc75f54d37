/*
 * Drives an X display for the rest of the renderer through one process-wide State: the connection,
 * interned atoms, a lazily made Pango context and two maps between WindowId and X Window kept in
 * step. Open must succeed before windows are created; every other call does nothing, or returns 0
 * or false, while no display is open. Present draws a DrawList with Cairo into a per-window
 * backing pixmap and copies that pixmap to the window. NextEvent drains the queued X events,
 * merges pointer motions, repaints exposures from the backing pixmap and translates the rest into
 * InputEvent records. Close tears all of it down, font caches included.
 */
#include "showcase/platform/render/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace render {
namespace xscreen {
namespace {

// WenQuanYi Micro Hei has Latin, Simplified and Traditional Chinese in one
// face; fontconfig falls back to the others for anything it lacks.
constexpr const char* kFontFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,DejaVu Sans,sans-serif";
constexpr double kDpi = 96.0;
constexpr unsigned long kNoDecorations = 2;  // _MOTIF_WM_HINTS flags: decorations given (none)

// width and height are the size the backing pixmap was made for. Present compares them with the
// size it is asked for to decide whether the pixmap must be recreated.
struct XWin {
  Window window = 0;
  Pixmap backing = 0;  // what the window shows, for exposures
  int width = 0;
  int height = 0;
};

// windows and ids are inverse maps: CreateWindow adds to both and DestroyWindow removes from both.
// next starts at 1 because 0 means no window, and ids are never reused.
struct State {
  Display* dpy = nullptr;
  int screen = 0;
  Atom wmProtocols = 0;
  Atom wmDelete = 0;
  Atom motifHints = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;
  std::map<WindowId, XWin> windows;
  std::map<Window, WindowId> ids;
  WindowId next = 1;
  PangoContext* pango = nullptr;
  cairo_device_t* device = nullptr;  // Cairo's state for the connection
};

// A function-local static, built on first use and shared by every function here.
State& S() {
  static State state;
  return state;
}

// Errors about windows that went away in between are expected and harmless.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Built on the first measure or draw and kept until Close. It uses the default Cairo font map and
// never touches the display connection.
PangoContext* Pango() {
  State& s = S();
  if (s.pango != nullptr) return s.pango;
  // The resolution set below only affects point sizes; MakeLayout sets absolute pixel sizes.
  s.pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // Unhinted metrics scale linearly, so a layout measured at one zoom keeps
  // its proportions at another and measuring matches drawing exactly.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(s.pango, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(s.pango, kDpi);
  return s.pango;
}

// The caller owns the returned layout and must g_object_unref it. wrapWidth is converted to Pango
// units and rounded up, so 100.2 px becomes ceil(100.2 * 1024) = 102605. Alignment is set only
// when wrapping, because DrawText places unwrapped text itself.
PangoLayout* MakeLayout(const std::string& text, const Font& font, double wrapWidth, Align align) {
  PangoLayout* layout = pango_layout_new(Pango());
  PangoFontDescription* desc = pango_font_description_from_string(kFontFamilies);
  pango_font_description_set_absolute_size(desc, font.px * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  if (wrapWidth > 0) {
    pango_layout_set_width(layout, static_cast<int>(std::ceil(wrapWidth * PANGO_SCALE)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, align == Align::Centre  ? PANGO_ALIGN_CENTER
                                       : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_LEFT);
  }
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

// Logical extents include the font's ascent and descent, not just the inked pixels, so the height
// of a line does not depend on which letters it holds.
void LogicalSize(PangoLayout* layout, double* w, double* h) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  *w = static_cast<double>(logical.width) / PANGO_SCALE;
  *h = static_cast<double>(logical.height) / PANGO_SCALE;
}

// Draw-list channels run 0..255 and Cairo's run 0..1, so 128 becomes about 0.502.
void SetColour(cairo_t* cr, const Rgba& c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// The radius is capped at half the shorter side; a 40x10 box with radius 8 gets r = 5, which gives
// fully round ends. Only a path is added: the caller fills or strokes it.
void RoundedBox(cairo_t* cr, const Box& b, double radius) {
  double r = std::min(radius, std::min(b.w, b.h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    return;
  }
  // A new sub-path keeps the first arc from joining any current point with a line. The four
  // corners are then traced clockwise from the top right.
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.x + b.w - r, b.y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, b.x + b.w - r, b.y + b.h - r, r, 0, M_PI / 2);
  cairo_arc(cr, b.x + r, b.y + b.h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, b.x + r, b.y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Text is centred vertically in the box. For unwrapped text, x is also shifted here: with a box
// 100 wide, a text 60 wide and Centre alignment, x moves by 20. Wrapped text is left to Pango's
// own alignment within the wrap width.
void DrawText(cairo_t* cr, const DrawOp& op) {
  PangoLayout* layout = MakeLayout(op.text, op.font, op.wrap ? op.box.w : 0, op.align);
  double w = 0;
  double h = 0;
  LogicalSize(layout, &w, &h);
  double x = op.box.x;
  if (!op.wrap && op.align == Align::Centre) x += (op.box.w - w) / 2;
  if (!op.wrap && op.align == Align::Right) x += op.box.w - w;
  double y = op.box.y + (op.box.h - h) / 2;
  SetColour(cr, op.colour);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

// Declared ahead because DrawPicture and DrawOps call each other for nested pictures.
void DrawOps(cairo_t* cr, const DrawList& ops);

// The picture's ops are in its own width x height space, scaled to fill the box; a 16x16 picture
// in a 32x32 box is drawn at scale 2. The save/restore pair undoes the clip and the transform. The
// nested DrawOps keeps its own clip count, so the picture cannot unbalance the outer list.
void DrawPicture(cairo_t* cr, const DrawOp& op) {
  if (!op.picture || op.picture->width <= 0 || op.picture->height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, op.box.x, op.box.y, op.box.w, op.box.h);
  cairo_clip(cr);
  cairo_translate(cr, op.box.x, op.box.y);
  cairo_scale(cr, op.box.w / op.picture->width, op.box.h / op.picture->height);
  DrawOps(cr, op.picture->ops);
  cairo_restore(cr);
}

// new_path drops any path left over from the op before, so a Fill cannot pick up an earlier shape.
void DrawOne(cairo_t* cr, const DrawOp& op, int* clipDepth) {
  cairo_new_path(cr);
  switch (op.kind) {
    case OpKind::Fill:
      SetColour(cr, op.colour);
      RoundedBox(cr, op.box, op.radius);
      cairo_fill(cr);
      break;
    // A stroke is centred on its path, so the box is inset by half the width to keep the ink
    // inside it. For example, width 2 on a 10x10 box traces an 8x8 path from (1, 1), and the ink
    // covers 0..10.
    case OpKind::Stroke: {
      double half = op.width / 2;
      SetColour(cr, op.colour);
      cairo_set_line_width(cr, op.width);
      RoundedBox(cr, Box{op.box.x + half, op.box.y + half, op.box.w - op.width, op.box.h - op.width}, op.radius);
      cairo_stroke(cr);
      break;
    }
    // The line runs from the box's top-left corner to its bottom-right corner.
    case OpKind::Line:
      SetColour(cr, op.colour);
      cairo_set_line_width(cr, op.width);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_move_to(cr, op.box.x, op.box.y);
      cairo_line_to(cr, op.box.Right(), op.box.Bottom());
      cairo_stroke(cr);
      break;
    case OpKind::Ellipse:
      SetColour(cr, op.colour);
      // The unit circle is scaled into an ellipse only while the path is built. Restoring before
      // stroking keeps the line width from being stretched with it.
      cairo_save(cr);
      cairo_translate(cr, op.box.x + op.box.w / 2, op.box.y + op.box.h / 2);
      cairo_scale(cr, op.box.w / 2, op.box.h / 2);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      // A positive width outlines the ellipse; zero or less fills it.
      if (op.width > 0) {
        cairo_set_line_width(cr, op.width);
        cairo_stroke(cr);
      } else {
        cairo_fill(cr);
      }
      break;
    case OpKind::Polygon:
      if (op.points.empty()) break;
      SetColour(cr, op.colour);
      cairo_move_to(cr, op.points[0].x, op.points[0].y);
      for (size_t i = 1; i < op.points.size(); ++i) cairo_line_to(cr, op.points[i].x, op.points[i].y);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case OpKind::Text: DrawText(cr, op); break;
    case OpKind::Picture: DrawPicture(cr, op); break;
    // Each Clip pushes a Cairo save, and clipDepth counts them, so an Unclip with no open Clip is
    // ignored rather than popping state it does not own.
    case OpKind::Clip:
      cairo_save(cr);
      cairo_rectangle(cr, op.box.x, op.box.y, op.box.w, op.box.h);
      cairo_clip(cr);
      ++*clipDepth;
      break;
    case OpKind::Unclip:
      if (*clipDepth > 0) {
        cairo_restore(cr);
        --*clipDepth;
      }
      break;
  }
}

// Any clips still open at the end of the list are restored here, so the Cairo state after a list
// matches the state before it.
void DrawOps(cairo_t* cr, const DrawList& ops) {
  int clipDepth = 0;
  for (const DrawOp& op : ops) DrawOne(cr, op, &clipDepth);
  while (clipDepth-- > 0) cairo_restore(cr);
}

XWin* Find(WindowId id) {
  auto it = S().windows.find(id);
  return it == S().windows.end() ? nullptr : &it->second;
}

// Standard UTF-8 encoding; 0x20AC becomes E2 82 AC. Values above 0x10FFFF append nothing.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Named keys by keysym, then the character a keysym stands for (Latin-1
// keysyms are their code points, Unicode keysyms carry theirs).
void TranslateKey(XKeyEvent* xkey, InputEvent* out) {
  // XLookupString is used only for the keysym; the characters it writes to buf are not read.
  char buf[16];
  KeySym sym = NoSymbol;
  XLookupString(xkey, buf, sizeof(buf), &sym, nullptr);
  struct Named {
    KeySym sym;
    KeyName key;
  };
  static constexpr Named kNamed[] = {
      {XK_BackSpace, KeyName::Backspace}, {XK_Delete, KeyName::Delete},
      {XK_Left, KeyName::Left},           {XK_Right, KeyName::Right},
      {XK_Home, KeyName::Home},           {XK_End, KeyName::End},
      {XK_Return, KeyName::Enter},        {XK_KP_Enter, KeyName::Enter},
      {XK_Escape, KeyName::Escape},       {XK_Tab, KeyName::Tab},
  };
  // Named keys are checked first, so Return or Tab never come through as text.
  for (const Named& n : kNamed) {
    if (n.sym == sym) {
      out->key = n.key;
      return;
    }
  }
  uint32_t cp = 0;
  // Unicode keysyms are the code point plus 0x1000000, so 0x10020AC gives 0x20AC. Latin-1 keysyms
  // in the printable ranges are their own code points.
  if (sym >= 0x1000000 && sym <= 0x110FFFF) cp = static_cast<uint32_t>(sym - 0x1000000);
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) cp = static_cast<uint32_t>(sym);
  // Keys with no character, and any key pressed with Control held, are reported as Other, so
  // shortcuts never insert text.
  if (cp == 0 || (xkey->state & ControlMask) != 0) {
    out->key = KeyName::Other;
    return;
  }
  out->key = KeyName::Text;
  AppendUtf8(out->text, cp);
}

// The window's top-left corner in root coordinates, asked of the server.
void RootPosition(Window w, int* x, int* y) {
  Window child = 0;
  XTranslateCoordinates(S().dpy, w, RootWindow(S().dpy, S().screen), 0, 0, x, y, &child);
}

// Events for windows not created here, and event types the caller does not handle, return false so
// NextEvent skips them.
bool Translate(XEvent& ev, InputEvent* out) {
  auto id = S().ids.find(ev.xany.window);
  if (id == S().ids.end()) return false;
  out->window = id->second;
  switch (ev.type) {
    case ButtonPress:
    case ButtonRelease:
      out->kind = ev.type == ButtonPress ? InputKind::ButtonDown : InputKind::ButtonUp;
      out->x = ev.xbutton.x;
      out->y = ev.xbutton.y;
      out->rootX = ev.xbutton.x_root;
      out->rootY = ev.xbutton.y_root;
      out->button = static_cast<int>(ev.xbutton.button);
      out->timeMs = ev.xbutton.time;
      return true;
    case MotionNotify:
      out->kind = InputKind::PointerMove;
      out->x = ev.xmotion.x;
      out->y = ev.xmotion.y;
      out->rootX = ev.xmotion.x_root;
      out->rootY = ev.xmotion.y_root;
      out->timeMs = ev.xmotion.time;
      return true;
    case LeaveNotify: out->kind = InputKind::PointerLeave; return true;
    case KeyPress:
      out->kind = InputKind::KeyDown;
      out->timeMs = ev.xkey.time;
      TranslateKey(&ev.xkey, out);
      return true;
    case ConfigureNotify:
      out->kind = InputKind::Moved;
      out->width = ev.xconfigure.width;
      out->height = ev.xconfigure.height;
      out->synthetic = ev.xconfigure.send_event != 0;
      // A ConfigureNotify sent by the window manager carries root coordinates, as ICCCM specifies.
      // A real one is relative to the parent, which may be a frame, so the position is queried
      // instead.
      if (ev.xconfigure.send_event) {
        out->rootX = ev.xconfigure.x;
        out->rootY = ev.xconfigure.y;
      } else {
        RootPosition(ev.xconfigure.window, &out->rootX, &out->rootY);
      }
      return true;
    case Expose:
      // A nonzero count means more Expose events of the same series follow. Only the last one is
      // reported, so the caller repaints once.
      if (ev.xexpose.count != 0) return false;
      out->kind = InputKind::Exposed;
      return true;
    case ClientMessage:
      if (static_cast<Atom>(ev.xclient.data.l[0]) != S().wmDelete) return false;
      out->kind = InputKind::CloseRequest;
      return true;
    default: return false;
  }
}

}  // namespace

// Returns true at once if already connected. On failure why is set and no state changes.
bool Open(std::string* why) {
  State& s = S();
  if (s.dpy != nullptr) return true;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    *why = "no DISPLAY";
    return false;
  }
  s.dpy = XOpenDisplay(name);
  if (s.dpy == nullptr) {
    *why = std::string("cannot open display ") + name;
    return false;
  }
  // Replaces Xlib's default handler, which ends the process, for the whole process.
  XSetErrorHandler(IgnoreError);
  s.screen = DefaultScreen(s.dpy);
  s.wmProtocols = XInternAtom(s.dpy, "WM_PROTOCOLS", False);
  s.wmDelete = XInternAtom(s.dpy, "WM_DELETE_WINDOW", False);
  s.motifHints = XInternAtom(s.dpy, "_MOTIF_WM_HINTS", False);
  s.netWmName = XInternAtom(s.dpy, "_NET_WM_NAME", False);
  s.utf8String = XInternAtom(s.dpy, "UTF8_STRING", False);
  return true;
}

// Windows are destroyed and the Cairo device is finished before the display is closed, since the
// device uses the connection. The Pango context, font map, Cairo and fontconfig caches are freed
// after that.
void Close() {
  State& s = S();
  if (s.dpy == nullptr) return;
  for (auto& kv : s.windows) {
    if (kv.second.backing != 0) XFreePixmap(s.dpy, kv.second.backing);
    XDestroyWindow(s.dpy, kv.second.window);
  }
  s.windows.clear();
  s.ids.clear();
  if (s.device != nullptr) {
    cairo_device_finish(s.device);
    cairo_device_destroy(s.device);
    s.device = nullptr;
  }
  XCloseDisplay(s.dpy);
  s.dpy = nullptr;
  // The font caches live for the process; freeing them at the end keeps
  // leak checkers to the program's own memory.
  if (s.pango != nullptr) g_object_unref(s.pango);
  s.pango = nullptr;
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
}

bool IsOpen() { return S().dpy != nullptr; }

// -1 when closed, so a caller waiting on it can tell there is nothing to wait for.
int Fd() { return S().dpy == nullptr ? -1 : ConnectionNumber(S().dpy); }

void ScreenSize(int* width, int* height) {
  State& s = S();
  *width = s.dpy == nullptr ? 0 : DisplayWidth(s.dpy, s.screen);
  *height = s.dpy == nullptr ? 0 : DisplayHeight(s.dpy, s.screen);
}

// Returns 0 when no display is open. Overlay windows use override_redirect, so the window manager
// neither places nor decorates them. Sizes are clamped to 1 for the X call, but XWin records the
// requested size. The window has no backing pixmap until its first Present.
WindowId CreateWindow(int x, int y, int width, int height, WindowRole role, WindowId owner, const std::string& title) {
  State& s = S();
  if (s.dpy == nullptr) return 0;
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(s.dpy, s.screen);
  attrs.override_redirect = role == WindowRole::Overlay ? True : False;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     StructureNotifyMask | LeaveWindowMask;
  Window w = XCreateWindow(s.dpy, RootWindow(s.dpy, s.screen), x, y, static_cast<unsigned>(std::max(width, 1)),
                           static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
  // The window manager sends WM_DELETE_WINDOW instead of killing the client; Translate turns that
  // message into CloseRequest.
  XSetWMProtocols(s.dpy, w, &s.wmDelete, 1);
  // The program draws its own title bar and frame.
  unsigned long hints[5] = {kNoDecorations, 0, 0, 0, 0};
  XChangeProperty(s.dpy, w, s.motifHints, s.motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                  5);
  XSizeHints size{};
  // User-specified position and size ask the window manager to honour x and y instead of placing
  // the window itself.
  size.flags = USPosition | USSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(s.dpy, w, &size);
  XClassHint cls{const_cast<char*>("vitrine"), const_cast<char*>("Vitrine")};
  XSetClassHint(s.dpy, w, &cls);
  if (XWin* o = Find(owner)) XSetTransientForHint(s.dpy, w, o->window);
  WindowId id = s.next++;
  // The window must be in both maps before SetTitle, which looks it up by id.
  s.windows[id] = XWin{w, 0, width, height};
  s.ids[w] = id;
  SetTitle(id, title);
  return id;
}

// An unknown id is ignored. Both map entries go, so later events for the old X window are dropped
// by Translate.
void DestroyWindow(WindowId id) {
  XWin* w = Find(id);
  if (w == nullptr) return;
  if (w->backing != 0) XFreePixmap(S().dpy, w->backing);
  XDestroyWindow(S().dpy, w->window);
  S().ids.erase(w->window);
  S().windows.erase(id);
}

void ShowWindow(WindowId id, bool show) {
  XWin* w = Find(id);
  if (w == nullptr) return;
  if (show)
    XMapRaised(S().dpy, w->window);
  else
    XUnmapWindow(S().dpy, w->window);
}

void MoveWindow(WindowId id, int x, int y, int width, int height) {
  XWin* w = Find(id);
  if (w == nullptr) return;
  XMoveResizeWindow(S().dpy, w->window, x, y, static_cast<unsigned>(std::max(width, 1)),
                    static_cast<unsigned>(std::max(height, 1)));
}

void RaiseWindow(WindowId id) {
  if (XWin* w = Find(id)) XRaiseWindow(S().dpy, w->window);
}

// WM_NAME gets the bytes as they are; _NET_WM_NAME carries them tagged as UTF-8 for window
// managers that read it.
void SetTitle(WindowId id, const std::string& title) {
  XWin* w = Find(id);
  if (w == nullptr) return;
  XStoreName(S().dpy, w->window, title.c_str());
  XChangeProperty(S().dpy, w->window, S().netWmName, S().utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// The backing pixmap is kept while the size stays the same and recreated when it changes. The
// first surface made supplies the Cairo device that Close finishes. The flush makes Cairo's
// drawing reach the pixmap before XCopyArea; nothing here flushes the X connection, which is left
// to Flush or Sync.
void Present(WindowId id, const DrawList& ops, int width, int height) {
  State& s = S();
  XWin* w = Find(id);
  if (w == nullptr || width <= 0 || height <= 0) return;
  if (w->backing == 0 || w->width != width || w->height != height) {
    if (w->backing != 0) XFreePixmap(s.dpy, w->backing);
    w->backing = XCreatePixmap(s.dpy, w->window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               static_cast<unsigned>(DefaultDepth(s.dpy, s.screen)));
    w->width = width;
    w->height = height;
  }
  cairo_surface_t* surface =
      cairo_xlib_surface_create(s.dpy, w->backing, DefaultVisual(s.dpy, s.screen), width, height);
  if (s.device == nullptr) s.device = cairo_device_reference(cairo_surface_get_device(surface));
  cairo_t* cr = cairo_create(surface);
  DrawOps(cr, ops);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  XCopyArea(s.dpy, w->backing, w->window, DefaultGC(s.dpy, s.screen), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0);
}

// Reads only events already queued or readable without blocking. Skipped events continue the loop,
// so one call can consume several raw events and still return false.
bool NextEvent(InputEvent* event) {
  State& s = S();
  if (s.dpy == nullptr) return false;
  while (XPending(s.dpy) > 0) {
    XEvent ev;
    XNextEvent(s.dpy, &ev);
    // Of a run of motions only the last counts.
    while (ev.type == MotionNotify && XPending(s.dpy) > 0) {
      XEvent peek;
      XPeekEvent(s.dpy, &peek);
      if (peek.type != MotionNotify || peek.xany.window != ev.xany.window) break;
      XNextEvent(s.dpy, &ev);
    }
    // A window with a backing pixmap repaints itself here and the caller never sees that Expose.
    // One not yet presented falls through and reports Exposed.
    if (ev.type == Expose) {
      // Exposed parts come back from the backing pixmap.
      auto id = s.ids.find(ev.xexpose.window);
      XWin* w = id == s.ids.end() ? nullptr : Find(id->second);
      if (w != nullptr && w->backing != 0) {
        XCopyArea(s.dpy, w->backing, w->window, DefaultGC(s.dpy, s.screen), ev.xexpose.x, ev.xexpose.y,
                  static_cast<unsigned>(ev.xexpose.width), static_cast<unsigned>(ev.xexpose.height), ev.xexpose.x,
                  ev.xexpose.y);
        continue;
      }
    }
    *event = InputEvent{};
    if (Translate(ev, event)) return true;
  }
  return false;
}

void Flush() {
  if (S().dpy != nullptr) XFlush(S().dpy);
}

void Sync() {
  if (S().dpy != nullptr) XSync(S().dpy, False);
}

// Root-window coordinates; both stay 0 when no display is open.
void PointerPosition(int* x, int* y) {
  State& s = S();
  *x = 0;
  *y = 0;
  if (s.dpy == nullptr) return;
  Window root = 0;
  Window child = 0;
  int wx = 0;
  int wy = 0;
  unsigned int mask = 0;
  XQueryPointer(s.dpy, RootWindow(s.dpy, s.screen), &root, &child, x, y, &wx, &wy, &mask);
}

// Uses the same MakeLayout as DrawText, so a measured size matches the drawn one. unknownGlyphs
// counts characters for which no font had a glyph.
TextSize MeasureText(const std::string& utf8, const Font& font, double wrapWidth) {
  PangoLayout* layout = MakeLayout(utf8, font, wrapWidth, Align::Left);
  TextSize size;
  LogicalSize(layout, &size.w, &size.h);
  size.unknownGlyphs = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return size;
}

}  // namespace xscreen
}  // namespace render
