// The screen: when an X display is reachable (and VITRINE_HEADLESS is not
// 1), every visible host window is a real window drawn from its widget tree,
// and mouse and keyboard input reach the widgets through the same entry
// points the automation console uses. Otherwise everything stays headless.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "showcase/platform/win32.h"

// Connects once; false means headless (the reason goes to standard error
// when a display was asked for but cannot be used).
bool ScreenOpen();
bool ScreenActive();
void ScreenClose();

// The message source of windowed mode: waits for X input, timers and the
// console's lines on standard input, whichever comes first. Console output
// goes to out. At the end of standard input the windows stay open.
void InstallScreenLoop(std::ostream& out);

// Handles what input has arrived and repaints what changed; with the
// server's round trip first, so every input sent before has arrived.
void ScreenSync();
// One line per visible widget of the window: its drawn rectangle, its text
// box and the text's size, for layout checks.
std::vector<std::string> ScreenDescribeLayout(HWND hWnd);

// Popups of the control library, windowed mode only.
struct ScreenMenuItem {
  std::wstring text;
  bool checked = false;
};
void ScreenShowToast(HWND owner, const std::wstring& iconName, const std::wstring& text, int offset, int seconds);
// Runs the menu at (x, y) until an item is chosen (its index) or it is
// dismissed (-1); a multi-select menu stays open while items are toggled.
int ScreenTrackMenu(int x, int y, HWND owner, std::vector<ScreenMenuItem>* items, bool multiSelect);
struct ScreenDialog {
  std::wstring title;
  std::wstring contentTitle;
  std::wstring contentText;
  std::wstring linkText;
  std::vector<std::wstring> buttons;  // empty texts are left out
  int width = 300;                    // design pixels
  std::wstring leftCtrlText;          // a check box or link on the left of the buttons
  int leftCtrlKind = 0;               // 0 none, 1 check box, 2 link
};
// Runs the dialog modally; returns the index of the button that closed it
// (-1 for the close box). onLink runs when the link is clicked.
int ScreenRunDialog(HWND owner, const ScreenDialog& dialog, const std::function<void()>& onLink);
