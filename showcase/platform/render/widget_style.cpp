/*
 * Turns a widget window into what layout and painting need: its Kind, its Font and the UTF-8 text
 * it shows. KindOf scans kKinds in table order and stops at the first class the widget has.
 * FontOf, ShowsCue and DisplayText all call KindOf, so the row order decides how every one of them
 * treats a widget. The attribute helpers read and parse the attribute string on each call and keep
 * no state of their own.
 */
#include "showcase/platform/render/widget_style.h"

#include <cstdio>
#include <cstdlib>

#include "showcase/platform/hearth.h"
#include "showcase/platform/kestrel.h"
#include "showcase/platform/text.h"
#include "showcase/platform/velvet.h"

namespace render {
namespace {
constexpr int kTextLoadFailed = 920001;
constexpr int kTextRetry = 920002;
constexpr int kTextLoading = 920003;
constexpr const char kPasswordDot[] = "\u25CF";

struct KindRow {
  const wchar_t* className;
  Kind kind;
};
// Most derived classes first: the first class the widget is wins.
constexpr KindRow kKinds[] = {
    {L"caption", Kind::Caption},
    {L"treectrl", Kind::Tree},
    {L"tabctrl", Kind::Pages},
    {L"tarntabbase", Kind::Tabs},
    {L"tarngrouplist", Kind::GroupList},
    {L"combobox", Kind::ComboBox},
    {L"edit", Kind::Edit},
    {L"radio", Kind::Radio},
    {L"imgbtn", Kind::FlatButton},
    {L"button", Kind::Button},
    {L"tarnrichtext", Kind::RichText},
    {L"link", Kind::Link},
    {L"progress", Kind::Progress},
    {L"toggle", Kind::Toggle},
    {L"img", Kind::Image},
    {L"tarnlegend", Kind::Legend},
    {L"tarnmarkettag", Kind::MarketTag},
    {L"tarnredgreen", Kind::RedGreen},
    {L"tarnloadingfail", Kind::LoadingFail},
    {L"text", Kind::Text},
};
// Breaks the build when a row is added or dropped without this count being updated.
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == 20, "one row per drawn class");

// A value of the font attribute with its design size; FontOf multiplies px by the caller's scale.
struct FontRow {
  const wchar_t* name;
  double px;
  bool bold;
};
constexpr FontRow kFonts[] = {
    {L"small", metric::kSmallFontPx, false},
    {L"bold", metric::kBoldFontPx, true},
    {L"title", metric::kTitleFontPx, true},
    {L"heading", metric::kHeadingFontPx, true},
};
}  // namespace

std::string Utf8(const std::wstring& text) { return WideToUtf8(text); }

bool AttrIs(const SWindow* w, const wchar_t* name, const wchar_t* value) { return w->GetAttribute(name) == value; }

// wcstod skips leading whitespace and reads the longest number prefix, so "12.5px" gives 12.5,
// while an empty value or "abc" (end left at the start) gives fallback.
double AttrNumber(const SWindow* w, const wchar_t* name, double fallback) {
  std::wstring v = w->GetAttribute(name);
  if (v.empty()) return fallback;
  wchar_t* end = nullptr;
  double d = std::wcstod(v.c_str(), &end);
  return end == v.c_str() ? fallback : d;
}

// The first row whose class the widget has wins, so every row above the imgbtn row takes
// precedence over it. An imgbtn whose skin attribute begins with "sys_" becomes SysButton; a
// shorter skin makes compare nonzero and stays FlatButton. A widget that matches no row is laid
// out as a Container.
Kind KindOf(const SWindow* w) {
  for (const KindRow& row : kKinds) {
    if (!w->IsClass(row.className)) continue;
    if (row.kind == Kind::FlatButton && w->GetAttribute(L"skin").compare(0, 4, L"sys_") == 0) return Kind::SysButton;
    return row.kind;
  }
  return Kind::Container;
}

// Precedence runs: a named font attribute, then the MarketTag kind (small and bold), then
// small="1", then the default. For example, font="heading" at scale 1.5 gives 20 * 1.5 = 30 px
// bold, whatever the kind.
Font FontOf(const SWindow* w, double scale) {
  std::wstring name = w->GetAttribute(L"font");
  for (const FontRow& row : kFonts) {
    if (name == row.name) return Font{row.px * scale, row.bold};
  }
  if (KindOf(w) == Kind::MarketTag) return Font{metric::kSmallFontPx * scale, true};
  if (AttrIs(w, L"small", L"1")) return Font{metric::kSmallFontPx * scale, false};
  return Font{metric::kFontPx * scale, false};
}

// True exactly when DisplayText takes its cueText branch: an edit with no window text.
bool ShowsCue(const SWindow* w) { return KindOf(w) == Kind::Edit && w->GetWindowText().empty(); }

// For example, current 105 and compare 100 give 1. Missing or unparsable attributes count as 0, so
// two missing values give 0.
int RedGreenTrend(const SWindow* w) {
  double current = AttrNumber(w, L"current", 0);
  double compare = AttrNumber(w, L"compare", 0);
  return current > compare ? 1 : current < compare ? -1 : 0;
}

// The "loading" state shows the fixed loading string. Any other state shows the widget's own
// failure text, falling back to the load-failed string when that attribute is empty. Retry
// variants read failRetryText and the plain variant reads failStateText.
std::string LoadingText(const SWindow* w) {
  if (AttrIs(w, L"currentState", L"loading")) return Utf8(BaseString(kTextLoading).GetString());
  std::wstring own = w->GetAttribute(LoadingHasRetry(w) ? L"failRetryText" : L"failStateText");
  return Utf8(own.empty() ? BaseString(kTextLoadFailed).GetString() : own);
}

// The retry variants: the one named so, and those the page reloads.
bool LoadingHasRetry(const SWindow* w) { return w->GetName() != L"loading_fail"; }

// Prefix tests on the window name. A name shorter than the prefix compares nonzero, so it falls
// through to the next test and finally to the last event.
int LoadingRetryEvent(const SWindow* w) {
  const std::wstring& name = w->GetName();
  if (name.compare(0, 4, L"top_") == 0 || name.compare(0, 7, L"bottom_") == 0) return 29100;
  if (name.compare(0, 5, L"page_") == 0) return 29101;
  return 29102;
}

// Kinds the switch does not name (Text, Button, FlatButton, Radio, ComboBox, Link, RichText,
// Legend, MarketTag) show their window text as is.
std::string DisplayText(const SWindow* w) {
  switch (KindOf(w)) {
    case Kind::Edit: {
      std::wstring text = w->GetWindowText();
      if (text.empty()) return Utf8(ResolveStringRef(w->GetAttribute(L"cueText")));
      // The password attribute "1" or "true" masks any edit. A tarnpasswdedit is masked unless the
      // attribute says "false".
      bool password = AttrIs(w, L"password", L"1") || AttrIs(w, L"password", L"true") ||
                      (w->IsClass(L"tarnpasswdedit") && !AttrIs(w, L"password", L"false"));
      if (!password) return Utf8(text);
      std::wstring dotW = w->GetAttribute(L"passwordChar");
      std::string dot = dotW.empty() ? kPasswordDot : Utf8(dotW);
      std::string out;
      // One copy of the dot per wide character, so "abc" shows as three dots. A multi-byte
      // passwordChar is repeated whole.
      for (size_t i = 0; i < text.size(); ++i) out += dot;
      return out;
    }
    case Kind::RedGreen: {
      double current = AttrNumber(w, L"current", 0);
      double compare = AttrNumber(w, L"compare", 0);
      // The compare == 0 test avoids dividing by zero and shows a 0 change. For example, current
      // 105 and compare 100 give (5 * 100) / 100 = 5, formatted as "105.00  +5.00%".
      double change = compare == 0 ? 0 : (current - compare) * 100 / compare;
      char buf[64];
      std::snprintf(buf, sizeof(buf), "%.2f  %+.2f%%", current, change);
      return buf;
    }
    case Kind::LoadingFail: return LoadingText(w);
    case Kind::SysButton:
    case Kind::Tree:
    case Kind::Pages:
    case Kind::Tabs:
    case Kind::GroupList:
    case Kind::Progress:
    case Kind::Toggle:
    case Kind::Image:
    case Kind::Caption:
    case Kind::Container: return "";
    default: return Utf8(w->GetWindowText());
  }
}

}  // namespace render
