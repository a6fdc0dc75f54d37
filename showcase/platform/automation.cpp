/*
 * Reads automation commands one line at a time and carries them out against the program's windows
 * and widgets. The commands cover clicks, typing, events, selection, focus, window messages, moves
 * and resizes, and dumps of state, logs and config stores. InstallAutomationConsole records the
 * two streams and registers NextCommand as the idle message source, so each idle turn runs one
 * input line through RunAutomationCommand. RunAutomationCommand splits the line into words and
 * looks the first word up in the Commands table. Each handler gets the words, the raw line and the
 * output stream, writes its own error text, and returns whether it succeeded. At end of input the
 * console posts one close to a top-level window and then reports that it has no more commands.
 */
#include "showcase/platform/automation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "showcase/platform/basalt.h"
#include "showcase/platform/faults.h"
#include "showcase/platform/hearth.h"
#include "showcase/platform/journal.h"
#include "showcase/platform/kestrel.h"
#include "showcase/platform/ledger.h"
#include "showcase/platform/screen.h"
#include "showcase/platform/soui.h"
#include "showcase/platform/standin_env.h"
#include "showcase/platform/text.h"

namespace {

using Args = std::vector<std::string>;

// Short console aliases expand to layout names; any other alias is used exactly as written.
std::string FullAlias(const std::string& alias) {
  if (alias == "main") return "dlg_Vitrine";
  if (alias == "setting") return "setting_Vitrine";
  if (alias == "bubble") return "tarn_bubble";
  return alias;
}

// Takes the part of the layout name after its first colon, or the whole name when there is no
// colon.
std::string AliasOf(SHostWnd* host) {
  std::wstring name = host->GetLayoutName();
  size_t colon = name.find(L':');
  return WideToUtf8(colon == std::wstring::npos ? name : name.substr(colon + 1));
}

// Looks up this host's handle in the enumerated windows; returns 0 when the handle is not listed.
uint64_t ZOrder(SHostWnd* host) {
  for (const WindowInfo& info : EnumStandInWindows()) {
    if (info.hwnd == host->m_hWnd) return info.zorder;
  }
  return 0;
}

// Visible windows from the top down, then hidden ones, then closed ones.
std::vector<SHostWnd*> HostsInSearchOrder() {
  std::vector<SHostWnd*> hosts = SHostWnd::AllHosts();
  // Rank 0 is a visible window, 1 an existing hidden one, and 2 a host whose window no longer
  // exists. Within a rank, the higher z order comes first, and stable_sort keeps AllHosts order
  // for ties.
  auto rank = [](SHostWnd* h) { return h->IsWindow() ? (h->IsWindowVisible() ? 0 : 1) : 2; };
  std::stable_sort(hosts.begin(), hosts.end(), [&](SHostWnd* a, SHostWnd* b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return ZOrder(a) > ZOrder(b);
  });
  return hosts;
}

// Because of the search order, a visible window wins over a hidden or closed one with the same
// alias. Returns nullptr when no host matches.
SHostWnd* FindHost(const std::string& alias) {
  std::string full = FullAlias(alias);
  for (SHostWnd* h : HostsInSearchOrder()) {
    if (AliasOf(h) == full) return h;
  }
  return nullptr;
}

// "NAME" or "ALIAS:NAME"; "root" is a window's widget tree itself. Clicks
// and typing reach only visible windows.
SWindow* FindWidget(const std::string& spec, bool visibleOnly, std::ostream& out) {
  size_t colon = spec.find(':');
  std::string alias = colon == std::string::npos ? "" : FullAlias(spec.substr(0, colon));
  std::wstring name = Utf8ToWide(colon == std::string::npos ? spec : spec.substr(colon + 1));
  for (SHostWnd* h : HostsInSearchOrder()) {
    // With no alias prefix, every host is searched in order and the first widget found wins.
    if (!alias.empty() && AliasOf(h) != alias) continue;
    if (visibleOnly && !h->IsWindowVisible()) continue;
    // "root" returns a window's root only when it has one; otherwise a child literally named
    // "root" is looked up.
    if (name == L"root" && h->GetRoot() != nullptr) return h->GetRoot();
    if (SWindow* w = h->FindChildByName(name.c_str())) return w;
  }
  // The error is written here, so callers only need to return false.
  out << "error: no widget " << spec << "\n";
  return nullptr;
}

// A whole number in decimal, 0x hex or 0 octal, with an optional sign, that
// fits between lo and hi; anything else is refused with a message naming it.
bool ParseNumber(const std::string& text, const char* what, long long lo, long long hi, long long* value,
                 std::ostream& out) {
  char* end = nullptr;
  // errno is cleared so that the ERANGE check below reflects this strtoll alone. Base 0 makes
  // strtoll accept decimal, 0x hex and leading-0 octal.
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 0);
  // The whole text must be consumed, so "12x" and "" are refused as not a number.
  bool whole = !text.empty() && end != text.c_str() && *end == '\0';
  if (!whole) {
    out << "error: " << what << " " << text << " is not a number\n";
    return false;
  }
  // ERANGE catches values beyond long long; the lo and hi bounds then narrow the accepted range
  // further.
  if (errno == ERANGE || v < lo || v > hi) {
    out << "error: " << what << " " << text << " is out of range\n";
    return false;
  }
  *value = v;
  return true;
}

bool ParseInt(const std::string& text, const char* what, int* value, std::ostream& out) {
  long long v = 0;
  if (!ParseNumber(text, what, INT_MIN, INT_MAX, &v, out)) return false;
  *value = static_cast<int>(v);
  return true;
}

// Message ids and parameters: any 32-bit pattern, signed or not.
bool ParseWord(const std::string& text, const char* what, long long* value, std::ostream& out) {
  // Admitting INT_MIN through UINT_MAX lets both -1 and 0xFFFFFFFF through. Once cast to UINT,
  // both give the same 32-bit id.
  return ParseNumber(text, what, INT_MIN, UINT_MAX, value, out);
}

void PrintFile(const std::string& label, const std::string& path, std::ostream& out) {
  // A file that cannot be opened prints only the label, since getline fails at once.
  std::ifstream in(path);
  out << label << ":\n";
  std::string line;
  while (std::getline(in, line)) out << "  " << line << "\n";
}

bool NeedArgs(const Args& a, size_t n, std::ostream& out) {
  // The count includes the command word, so n of 2 means one argument.
  if (a.size() >= n) return true;
  out << "error: missing arguments\n";
  return false;
}

// An optional last word that must be the given one when present: *given
// tells whether it was. Any other word, or more words, is refused.
bool OptionalWord(const Args& a, const char* word, bool* given, std::ostream& out) {
  *given = a.size() > 1 && a[1] == word;
  // Accepts the bare command or the command plus the word. Any other word, or anything after the
  // word, is refused.
  if (a.size() == 1 || (*given && a.size() == 2)) return true;
  out << "error: " << a[0] << " takes only \"" << word << "\"\n";
  return false;
}

bool CmdClick(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SWindow* w = FindWidget(a[1], true, out);
  if (w == nullptr) return false;
  // Only widgets in visible windows are searched, and the widget itself must also be visible and
  // enabled.
  if (!w->IsVisible() || w->IsDisabled()) {
    out << "error: " << a[1] << " cannot be clicked\n";
    return false;
  }
  w->OnUserClick();
  return true;
}

// text NAME VALUE: the rest of the line after the name is typed as it is.
bool CmdText(const Args& a, const std::string& line, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SWindow* w = FindWidget(a[1], true, out);
  if (w == nullptr) return false;
  // The value starts one character after the name, so extra spaces are kept. For "text name  a b",
  // the typed value is " a b".
  size_t pos = line.find(a[1]) + a[1].size();
  std::string value = pos < line.size() ? line.substr(pos + 1) : "";
  // Focus moves to the widget before typing, when the widget has a host.
  if (w->GetHost() != nullptr) w->GetHost()->SetFocusedWidget(w);
  w->OnUserType(Utf8ToWide(value));
  return true;
}

bool CmdEvent(const Args& a, const std::string&, std::ostream& out) {
  int id = 0;
  if (!NeedArgs(a, 3, out) || !ParseInt(a[1], "event id", &id, out)) return false;
  // Hidden windows are searched too. The optional fourth word goes to MakeEvent, and whether the
  // event was handled is printed either way.
  SWindow* w = FindWidget(a[2], false, out);
  if (w == nullptr) return false;
  std::unique_ptr<EventArgs> evt = w->MakeEvent(id, a.size() > 3 ? a[3] : "");
  bool handled = w->FireEvent(*evt);
  out << "  handled=" << (handled ? 1 : 0) << "\n";
  return true;
}

bool CmdSelect(const Args& a, const std::string&, std::ostream& out) {
  int item = 0;
  if (!NeedArgs(a, 3, out) || !ParseInt(a[2], "item", &item, out)) return false;
  SWindow* w = FindWidget(a[1], true, out);
  if (w == nullptr) return false;
  // A selection that changes nothing is only reported; the command still counts as a success.
  if (!w->OnUserSelect(item)) out << "  (no selection change)\n";
  return true;
}

bool CmdFocus(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SWindow* w = FindWidget(a[1], true, out);
  if (w == nullptr) return false;
  w->SetFocus();
  return true;
}

bool CmdFocusLost(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SWindow* w = FindWidget(a[1], false, out);
  if (w == nullptr) return false;
  // A focused widget loses focus through its host. Any other widget gets a kill-focus event fired
  // directly.
  if (w->IsFocused()) {
    w->GetHost()->SetFocusedWidget(nullptr);
    return true;
  }
  EventKillFocus evt(w);
  w->FireEvent(evt);
  return true;
}

bool CmdDump(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SWindow* w = FindWidget(a[1], false, out);
  if (w == nullptr) return false;
  std::vector<std::string> lines;
  w->DumpState(lines);
  for (const std::string& l : lines) out << l << "\n";
  return true;
}

bool CmdWindow(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  SHostWnd* h = FindHost(a[1]);
  if (h == nullptr) {
    // A missing window is printed as "none" and counts as a success, so a script can check that a
    // window is absent.
    out << "window " << FullAlias(a[1]) << " none\n";
    return true;
  }
  for (const std::string& l : h->DescribeState()) out << l << "\n";
  return true;
}

bool CmdWindows(const Args&, const std::string&, std::ostream& out) {
  for (const WindowInfo& info : EnumStandInWindows()) {
    // Rect is printed as left,top,right,bottom, followed by the parent's alias and the three state
    // flags.
    out << "hwnd " << WideToUtf8(info.alias) << " parent=" << WideToUtf8(WindowAlias(info.parent))
        << " visible=" << info.visible << " max=" << info.maximized << " min=" << info.minimized
        << " rect=" << info.rect.left << "," << info.rect.top << "," << info.rect.right << "," << info.rect.bottom
        << "\n";
  }
  return true;
}

bool CmdLog(const Args&, const std::string&, std::ostream& out) {
  PrintFile("warn.log", OMWarn_LogPath(), out);
  return true;
}

void PrintStore(const std::string& label, const LedgerStore& store, std::ostream& out) {
  out << label << ":";
  for (const auto& kv : store) out << " " << kv.first << "=" << kv.second.value;
  out << "\n";
}

// "config": the stores as the program holds them; "config file": on disk.
bool CmdConfig(const Args& a, const std::string&, std::ostream& out) {
  bool file = false;
  // "config" prints the app and user stores as held in memory; "config file" prints the two files
  // from the config directory.
  if (!OptionalWord(a, "file", &file, out)) return false;
  if (file) {
    PrintFile("app.cfg", StandInConfigDir() + "/app.cfg", out);
    PrintFile("user.cfg", StandInConfigDir() + "/user.cfg", out);
    return true;
  }
  PrintStore("app", LedgerAppStore(), out);
  PrintStore("user", LedgerUserStore(), out);
  return true;
}

bool CmdCalls(const Args& a, const std::string&, std::ostream& out) {
  bool clear = false;
  if (!OptionalWord(a, "clear", &clear, out)) return false;
  // "calls clear" empties the record without printing it.
  if (clear) {
    ClearStandInCalls();
    return true;
  }
  for (const std::string& c : StandInCalls()) out << "  " << c << "\n";
  return true;
}

bool CmdKestrel(const Args&, const std::string&, std::ostream& out) {
  for (const std::string& l : KestrelRecord()) out << "  " << l << "\n";
  return true;
}

bool CmdSouiLog(const Args&, const std::string&, std::ostream& out) {
  for (const std::string& l : SLogManager::Lines()) out << "  " << l << "\n";
  return true;
}

bool CmdMsg(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 3, out)) return false;
  long long id = 0;
  long long w = 0;
  long long l = 0;
  // Wparam and lparam default to 0 when omitted.
  if (!ParseWord(a[2], "message id", &id, out)) return false;
  if (a.size() > 3 && !ParseWord(a[3], "wparam", &w, out)) return false;
  if (a.size() > 4 && !ParseWord(a[4], "lparam", &l, out)) return false;
  SHostWnd* h = FindHost(a[1]);
  // The window must still exist, not just have a host object.
  if (h == nullptr || !h->IsWindow()) {
    out << "error: no window " << a[1] << "\n";
    return false;
  }
  UINT msg = static_cast<UINT>(id);
  // "msg" and "post" share this handler. Post reports success through its return value only; send
  // prints the result it gets back.
  if (a[0] == "post") return PostMessageW(h->m_hWnd, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l)) != FALSE;
  out << "  result=" << SendMessageW(h->m_hWnd, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l)) << "\n";
  return true;
}

// The bubble groups made by "record", kept for the console's life so that
// their addresses stay valid; dispatch passes on no other address.
std::vector<std::unique_ptr<TarnBubbleGroupInfo>>& Records() {
  // A function-local static, so the records live until the program ends.
  static std::vector<std::unique_ptr<TarnBubbleGroupInfo>> records;
  return records;
}

bool IsRecord(long long address) {
  for (const auto& r : Records()) {
    // Compares the record's address, as an integer, with the number given to dispatch.
    if (reinterpret_cast<long long>(r.get()) == address) return true;
  }
  return false;
}

// record KIND GROUP [X Y SIDE]: a bubble group, with one bubble anchored at
// (X, Y) when given; prints the address to pass to dispatch.
bool CmdRecord(const Args& a, const std::string&, std::ostream& out) {
  int kind = 0;
  int group = 0;
  if (!NeedArgs(a, 3, out) || !ParseInt(a[1], "kind", &kind, out) || !ParseInt(a[2], "group", &group, out)) {
    return false;
  }
  auto info = std::make_unique<TarnBubbleGroupInfo>();
  info->kind = kind;
  info->groupId = group;
  // The bubbles vector is always created, even when it stays empty because no X Y SIDE was given.
  info->bubbles = std::make_shared<std::vector<std::shared_ptr<TarnBubbleInfo>>>();
  if (a.size() > 3) {
    auto bubble = std::make_shared<TarnBubbleInfo>();
    // Giving any of X, Y and SIDE requires all three. On any failure the group is dropped, and
    // nothing is printed or kept.
    if (!NeedArgs(a, 6, out) || !ParseInt(a[3], "x", &bubble->anchorX, out) ||
        !ParseInt(a[4], "y", &bubble->anchorY, out) || !ParseInt(a[5], "side", &bubble->side, out)) {
      return false;
    }
    info->bubbles->push_back(bubble);
  }
  // Printed in hex with a 0x prefix, so that dispatch's base-0 parse reads the same value back.
  out << "  record=0x" << std::hex << reinterpret_cast<uintptr_t>(info.get()) << std::dec << "\n";
  // Moving the unique_ptr does not move the object, so the printed address stays valid.
  Records().push_back(std::move(info));
  return true;
}

// dispatch ID [P1|none]: without P1 no body; "none" a body without p1; P1 is
// 0 or the address of a record made by "record".
bool CmdDispatch(const Args& a, const std::string&, std::ostream& out) {
  long long id = 0;
  if (!NeedArgs(a, 2, out) || !ParseWord(a[1], "message id", &id, out)) return false;
  std::shared_ptr<msg_body> body;
  if (a.size() > 2) {
    body = std::make_shared<msg_body>();
    long long p1 = 0;
    if (a[2] != "none") {
      // P1 is parsed over the full long long range; it must then be 0 or the address of a record.
      if (!ParseNumber(a[2], "p1", LLONG_MIN, LLONG_MAX, &p1, out)) return false;
      if (p1 != 0 && !IsRecord(p1)) {
        out << "error: p1 " << a[2] << " is not a record made by the console\n";
        return false;
      }
      body->set_p1(p1);
    }
  }
  // The result is printed, and the command succeeds whether or not the message was taken.
  bool taken = IMessageDispatch::Send(static_cast<UINT>(id), 0, body, false);
  out << "  taken=" << (taken ? 1 : 0) << "\n";
  return true;
}

bool CmdMove(const Args& a, const std::string&, std::ostream& out) {
  int x = 0;
  int y = 0;
  if (!NeedArgs(a, 4, out) || !ParseInt(a[2], "x", &x, out) || !ParseInt(a[3], "y", &y, out)) return false;
  SHostWnd* h = FindHost(a[1]);
  RECT r{};
  if (h == nullptr || !h->GetWindowRect(&r)) {
    out << "error: no window " << a[1] << "\n";
    return false;
  }
  // "move" keeps the size and "resize" keeps the top-left corner. For a window at
  // (10,20)-(110,220), "resize main 300 400" gives (10,20,300,400), and "move main 5 6" gives
  // (5,6,100,200).
  bool resize = a[0] == "resize";
  int w = resize ? x : r.right - r.left;
  int hgt = resize ? y : r.bottom - r.top;
  return MoveWindow(h->m_hWnd, resize ? r.left : x, resize ? r.top : y, w, hgt, TRUE) != FALSE;
}

bool CmdCursor(const Args& a, const std::string&, std::ostream& out) {
  int x = 0;
  int y = 0;
  if (!NeedArgs(a, 3, out) || !ParseInt(a[1], "x", &x, out) || !ParseInt(a[2], "y", &y, out)) return false;
  SetStandInCursorPos(x, y);
  return true;
}

bool CmdClose(const Args& a, const std::string&, std::ostream& out) {
  // With no argument, the main window is closed.
  SHostWnd* h = FindHost(a.size() > 1 ? a[1] : "main");
  if (h == nullptr || !h->IsWindow()) {
    out << "error: no window to close\n";
    return false;
  }
  // Returns as soon as WM_CLOSE is posted, before the window has handled it.
  return PostMessageW(h->m_hWnd, WM_CLOSE, 0, 0) != FALSE;
}

bool CmdFault(const Args& a, const std::string&, std::ostream& out) {
  if (!NeedArgs(a, 2, out)) return false;
  if (ApplyFaultSpec(a[1])) return true;
  out << "error: unknown fault " << a[1] << "\n";
  return false;
}

bool CmdLink(const Args&, const std::string&, std::ostream& out) {
  if (CTarnDefaultDialog::ClickLastLink()) return true;
  out << "error: no dialog link\n";
  return false;
}

bool CmdGdi(const Args&, const std::string&, std::ostream& out) {
  GdiStats s = StandInGdiStats();
  out << "  dcs=" << s.liveDCs << " bitmaps=" << s.liveBitmaps << " printed=" << s.printed << "\n";
  return true;
}

// Waits until the windows have taken every input sent so far and are drawn.
bool CmdSync(const Args&, const std::string&, std::ostream& out) {
  ScreenSync();
  out << "  synced\n";
  return true;
}

// layout [ALIAS]: each shown widget's drawn rectangle and each text's box
// and size, on a screen only.
bool CmdLayout(const Args& a, const std::string&, std::ostream& out) {
  if (!ScreenActive()) {
    out << "error: no screen (running headless)\n";
    return false;
  }
  SHostWnd* h = FindHost(a.size() > 1 ? a[1] : "main");
  if (h == nullptr || !h->IsWindow()) {
    out << "error: no window " << (a.size() > 1 ? a[1] : "main") << "\n";
    return false;
  }
  for (const std::string& l : ScreenDescribeLayout(h->m_hWnd)) out << l << "\n";
  return true;
}

using Command = std::function<bool(const Args&, const std::string&, std::ostream&)>;

const std::map<std::string, Command>& Commands() {
  // Keyed by the command word. The pairs msg/post and move/resize share handlers, which tell them
  // apart by reading a[0].
  static const std::map<std::string, Command> commands = {
      {"click", CmdClick},     {"text", CmdText},         {"event", CmdEvent},
      {"select", CmdSelect},   {"focus", CmdFocus},       {"focus-lost", CmdFocusLost},
      {"dump", CmdDump},       {"window", CmdWindow},     {"windows", CmdWindows},
      {"log", CmdLog},         {"config", CmdConfig},     {"calls", CmdCalls},
      {"kestrel", CmdKestrel}, {"soui-log", CmdSouiLog},  {"msg", CmdMsg},
      {"post", CmdMsg},        {"dispatch", CmdDispatch}, {"record", CmdRecord},
      {"move", CmdMove},       {"resize", CmdMove},       {"cursor", CmdCursor},
      {"close", CmdClose},     {"fault", CmdFault},       {"link", CmdLink},
      {"gdi", CmdGdi},         {"sync", CmdSync},         {"layout", CmdLayout},
  };
  return commands;
}

struct Console {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  // Set once the end-of-input close has been attempted; from then on no input is read.
  bool closedAtEnd = false;
};

Console& TheConsole() {
  static Console console;
  return console;
}

// At the end of input: close the main window once, then report exhaustion.
bool CloseAtEnd() {
  Console& c = TheConsole();
  // A second call returns false, which tells the idle loop the commands are exhausted.
  if (c.closedAtEnd) return false;
  c.closedAtEnd = true;
  for (SHostWnd* h : SHostWnd::AllHosts()) {
    // Picks the first existing top-level window in AllHosts order. When there is none, the
    // function returns false at once.
    if (h->IsWindow() && GetParent(h->m_hWnd) == nullptr) {
      (*c.out) << "> (end of input: closing " << AliasOf(h) << ")\n";
      c.out->flush();
      // On a successful post this returns true, so the loop calls again; that call finds
      // closedAtEnd set and returns false.
      return PostMessageW(h->m_hWnd, WM_CLOSE, 0, 0) != FALSE;
    }
  }
  return false;
}

bool NextCommand() {
  Console& c = TheConsole();
  std::string line;
  if (c.closedAtEnd || !std::getline(*c.in, line)) return CloseAtEnd();
  // Strips a trailing carriage return, so CRLF input matches the commands.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The command's result is ignored, so a failed command does not stop the console.
  RunAutomationCommand(line, *c.out);
  c.out->flush();
  return true;
}

}  // namespace

bool RunAutomationCommand(const std::string& line, std::ostream& out) {
  std::istringstream words(line);
  Args args;
  std::string word;
  while (words >> word) args.push_back(word);
  // Blank lines and lines whose first word begins with # are skipped without an echo and count as
  // successes.
  if (args.empty() || args[0][0] == '#') return true;
  // The line is echoed before dispatch, so a command's output and errors follow it.
  out << "> " << line << "\n";
  auto it = Commands().find(args[0]);
  if (it == Commands().end()) {
    out << "error: unknown command " << args[0] << "\n";
    return false;
  }
  return it->second(args, line, out);
}

void InstallAutomationConsole(std::istream& in, std::ostream& out) {
  TheConsole().in = &in;
  TheConsole().out = &out;
  // From here on, each idle turn pulls one line through NextCommand.
  SetIdleMessageSource(NextCommand);
}
