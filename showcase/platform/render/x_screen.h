// The X side: a display connection, top-level windows that show draw lists,
// input events and text measurement. Its implementation alone includes Xlib,
// Cairo and Pango; callers see only the plain records of draw_list.h.
#pragma once

#include <cstdint>
#include <string>

#include "showcase/platform/render/draw_list.h"

namespace render {

using WindowId = uint32_t;  // 0 = none

enum class WindowRole {
  Frame,    // an application window the window manager may move (no frame of its own)
  Overlay,  // placed exactly where asked, above its owner, never decorated (popups, overlays)
};

enum class InputKind { ButtonDown, ButtonUp, PointerMove, KeyDown, PointerLeave, Moved, CloseRequest, Exposed };

enum class KeyName { Text, Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab, Other };

// Button numbers follow X: 1 left, 2 middle, 3 right, 4 and 5 the wheel.
struct InputEvent {
  InputKind kind = InputKind::Exposed;
  WindowId window = 0;
  int x = 0;  // in the window
  int y = 0;
  int rootX = 0;  // on the screen
  int rootY = 0;
  int button = 0;
  KeyName key = KeyName::Other;
  std::string text;  // UTF-8, for KeyName::Text
  int width = 0;     // Configure: the new size
  int height = 0;
  bool synthetic = false;  // Configure: sent by the window manager after it moved the window
  uint64_t timeMs = 0;
};

namespace xscreen {

// Connects to the display named by DISPLAY; false with the reason otherwise.
bool Open(std::string* why);
void Close();
bool IsOpen();
// The connection's descriptor, to wait on beside others.
int Fd();
void ScreenSize(int* width, int* height);

WindowId CreateWindow(int x, int y, int width, int height, WindowRole role, WindowId owner, const std::string& title);
void DestroyWindow(WindowId id);
void ShowWindow(WindowId id, bool show);
void MoveWindow(WindowId id, int x, int y, int width, int height);
void RaiseWindow(WindowId id);
void SetTitle(WindowId id, const std::string& title);

// Draws the list into the window (off screen first, then in one copy).
void Present(WindowId id, const DrawList& ops, int width, int height);

// The next queued event without waiting; false when none is queued.
bool NextEvent(InputEvent* event);
// Sends what is buffered; Sync also waits until the server has handled it,
// so every input event it generated before is queued here.
void Flush();
void Sync();
void PointerPosition(int* x, int* y);

// The size of a text drawn with the font; wrapWidth > 0 breaks lines to it.
TextSize MeasureText(const std::string& utf8, const Font& font, double wrapWidth);

}  // namespace xscreen
}  // namespace render
