// What the layout and the painter agree on about each widget: its kind, its
// font, the text it shows and the sizes of its parts. Lengths here are design
// pixels; callers multiply by the window's scale.
#pragma once

#include <string>

#include "showcase/platform/render/draw_list.h"
#include "showcase/platform/soui.h"

namespace render {

enum class Kind {
  Container,  // a plain window: its children in rows
  Caption,
  Text,
  Button,
  SysButton,   // a title-bar glyph button (skin "sys_...")
  FlatButton,  // an image button with a text
  Radio,
  Edit,
  ComboBox,
  Tree,
  Pages,  // the toolkit's tab control: one child page at a time
  Tabs,   // the control library's tab control
  GroupList,
  Link,
  RichText,
  Progress,
  Toggle,
  Image,
  Legend,
  MarketTag,
  RedGreen,
  LoadingFail,
};

Kind KindOf(const SWindow* w);

namespace metric {
constexpr double kGap = 8;         // between widgets of a row
constexpr double kRowGap = 12;     // between rows
constexpr double kPad = 20;        // inside a page or window
constexpr double kControlH = 32;   // buttons, edits, combo boxes
constexpr double kSmallH = 28;     // small buttons
constexpr double kButtonPad = 16;  // text to button edge
constexpr double kSmallPad = 12;
constexpr double kEditPad = 8;
constexpr double kEditW = 200;
constexpr double kComboArrow = 28;
constexpr double kComboMinW = 120;
constexpr double kRadioDot = 16;
constexpr double kIcon = 16;
constexpr double kTreeRow = 34;
constexpr double kTreeIndent = 20;
constexpr double kTabH = 34;
constexpr double kTabPad = 14;
constexpr double kTabAddW = 32;
constexpr double kTabTail = 16;
constexpr double kGroupRow = 36;
constexpr double kItemRow = 32;
constexpr double kProgressW = 240;
constexpr double kProgressBar = 8;
constexpr double kTagH = 22;
constexpr double kTagPad = 6;
constexpr double kRedGreenMinW = 150;
constexpr double kLoadingIcon = 24;
constexpr double kLoadingMinH = 48;
constexpr double kSysButton = 44;
constexpr double kCardSysButton = 28;
constexpr double kCardArrow = 10;
constexpr double kCardWidth = 280;
constexpr double kRadius = 4;
constexpr double kFontPx = 13;
constexpr double kSmallFontPx = 12;
constexpr double kBoldFontPx = 13;
constexpr double kTitleFontPx = 14;
constexpr double kHeadingFontPx = 20;
}  // namespace metric

Font FontOf(const SWindow* w, double scale);
// The text the widget shows (UTF-8): password dots, a cue text, a formatted
// value..., empty when it shows none.
std::string DisplayText(const SWindow* w);
// Whether DisplayText is the edit's cue text rather than its content.
bool ShowsCue(const SWindow* w);
bool AttrIs(const SWindow* w, const wchar_t* name, const wchar_t* value);
double AttrNumber(const SWindow* w, const wchar_t* name, double fallback);

// Rise, fall or flat of a red-green value (1, -1, 0).
int RedGreenTrend(const SWindow* w);

// The text of a state of a loading-failure control.
std::string LoadingText(const SWindow* w);
bool LoadingHasRetry(const SWindow* w);
// The event a click on the retry link raises: the top and bottom bars, the
// page and the retry variants each have their own.
int LoadingRetryEvent(const SWindow* w);

std::string Utf8(const std::wstring& text);

}  // namespace render
