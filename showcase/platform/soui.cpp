/*
 * Keeps a drawing-free widget toolkit in memory. Host windows parse layout XML with pugixml into
 * trees of SWindow objects, creating each element through the SApplication class registry. Events
 * run a widget's own slots and then its host's event map, and focus changes raise a kill-focus
 * event on the widget losing focus. The log lines, the list of constructed hosts and the
 * application object are process-wide. SApplication::Create must run before a host's Create, or
 * every layout element is logged as an unknown class. DumpState and DescribeState turn the state
 * into text lines.
 */
#include "showcase/platform/soui.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cwchar>

#include "showcase/platform/basalt.h"
#include "showcase/platform/hearth.h"
#include "showcase/platform/journal.h"
#include "showcase/platform/screen.h"
#include "showcase/platform/standin_env.h"
#include "showcase/platform/text.h"

namespace SOUI {

namespace {

// Function-local statics are built on first use, so callers during static initialization still get
// a constructed container.
std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// Raw, non-owning pointers: each SHostWnd adds itself in its constructor and removes itself in its
// destructor.
std::vector<SHostWnd*>& Hosts() {
  static std::vector<SHostWnd*> hosts;
  return hosts;
}

std::unique_ptr<SApplication>& AppInstance() {
  static std::unique_ptr<SApplication> app;
  return app;
}

// Only "0" and "false" count as false, so "", "no" or "False" all read as true.
bool IsFalseText(const SStringW& v) { return v == L"0" || v == L"false"; }

// Works on the UTF-8 bytes. Multi-byte sequences never contain a quote or backslash byte, so they
// pass unchanged. For example, a"b followed by a newline becomes "a\"b\n" with the surrounding
// quotes.
std::string Quote(const SStringW& text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::wstring ToWide(const char* s) { return Utf8ToWide(s == nullptr ? "" : s); }

// Builds a widget and its children from a layout element; unknown classes
// are logged and skipped.
std::unique_ptr<SWindow> BuildWidget(const pugi::xml_node& node) {
  // The element name is the class name looked up in the registry.
  SApplication* app = SApplication::getSingletonPtr();
  std::wstring cls = ToWide(node.name());
  std::unique_ptr<SWindow> w = app == nullptr ? nullptr : app->CreateWindowByName(cls);
  if (!w) {
    SLogManager::Write(L"layout: unknown class \"" + cls + L"\"");
    return nullptr;
  }
  // loading=true keeps an "@string\ID" text as a reference so it can be retranslated later.
  for (const pugi::xml_attribute& a : node.attributes()) {
    w->SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
  }
  // Runs after the attributes and before any children. Combos and trees read their <item> children
  // here, and ConsumesXmlChildren keeps those items from being built as widgets.
  w->OnCreateFromXml(node);
  if (!w->ConsumesXmlChildren()) {
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      // A child that fails to build is dropped together with its whole subtree.
      std::unique_ptr<SWindow> c = BuildWidget(child);
      if (c) w->InsertChild(std::move(c));
    }
  }
  return w;
}

// Post-order, so a parent's OnLayoutDone runs only after all of its descendants have finished
// theirs.
void LayoutDone(SWindow* w) {
  for (const auto& c : w->Children()) LayoutDone(c.get());
  w->OnLayoutDone();
}

}  // namespace

namespace {
const SStringW kStringRefPrefix = L"@string\\";
}  // namespace

// The size check needs at least one character after the prefix, so "@string\" alone is not a
// reference. The remainder must also be accepted by OM::StrToInt32, as with "@string\12".
bool IsStringRef(const SStringW& text) {
  if (text.size() <= kStringRefPrefix.size() || text.compare(0, kStringRefPrefix.size(), kStringRefPrefix) != 0) {
    return false;
  }
  int32_t id = 0;
  return OM::StrToInt32(text.c_str() + kStringRefPrefix.size(), &id);
}

SStringW ResolveStringRef(const SStringW& text) {
  if (!IsStringRef(text)) return text;
  int32_t id = 0;
  // The result is ignored because IsStringRef already accepted the same substring.
  OM::StrToInt32(text.c_str() + kStringRefPrefix.size(), &id);
  BaseString localized(id);
  // A missing or empty entry shows the reference text, such as "@string\12", rather than a blank.
  return localized.GetString().empty() ? text : localized.GetString();
}

// nameFrom points into the sender's m_name buffer, so it is valid only while the sender lives and
// keeps that name.
EventArgs::EventArgs(SWindow* pSender, int nId)
    : sender(pSender), nameFrom(pSender == nullptr ? L"" : pSender->GetName().c_str()), id(nId) {}

bool EventArgs::IsClass(LPCWSTR name) const { return name != nullptr && std::wstring(name) == GetClassName(); }

// Lines are stored as UTF-8 and only appended; nothing here clears them.
void SLogManager::Write(const std::wstring& line) { LogLines().push_back(WideToUtf8(line)); }
const std::vector<std::string>& SLogManager::Lines() { return LogLines(); }

// The base matches only "window". SKind checks its own name and then defers to its base, so an
// SImageButton answers "imgbtn", "button" and "window".
bool SWindow::IsClass(LPCWSTR name) const { return name != nullptr && std::wstring(name) == GetClassName(); }

// Direct children are checked before any deeper level, so a direct child wins over an earlier
// subtree's match. A negative nDeep is unlimited, 1 means direct children only, and 0 finds
// nothing. Among duplicate names, the first in insertion order wins.
SWindow* SWindow::FindChildByName(LPCWSTR name, int nDeep) {
  if (name == nullptr || nDeep == 0) return nullptr;
  for (const auto& c : m_children) {
    if (c->m_name == name) return c.get();
  }
  for (const auto& c : m_children) {
    SWindow* found = c->FindChildByName(name, nDeep < 0 ? -1 : nDeep - 1);
    if (found != nullptr) return found;
  }
  return nullptr;
}

void SWindow::LogClassMismatch(SWindow* w, LPCWSTR expected) const {
  SLogManager::Write(L"FindChildByName2: \"" + w->GetName() + L"\" is \"" + w->GetObjectClass() + L"\", not \"" +
                     expected + L"\"");
}

// Always returns true. "pos" is also stored in m_attrs so HasExplicitPos sees it. The other named
// keys live only in fields, so GetAttribute("text") returns empty.
bool SWindow::SetAttribute(const SStringW& name, const SStringW& value, bool loading) {
  if (name == L"name") {
    m_name = value;
  } else if (name == L"text") {
    // A text set outside loading drops the reference, so it stops following language changes.
    m_textRef = loading && IsStringRef(value) ? value : SStringW();
    m_text = ResolveStringRef(value);
  } else if (name == L"pos") {
    int v[4] = {0, 0, 0, 0};
    // Fields that fail to parse stay 0, so "10,20" gives {10,20,0,0}.
    std::swscanf(value.c_str(), L"%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
    m_pos = RECT{v[0], v[1], v[2], v[3]};
    // Also overwrites any rect the screen layout placed.
    m_rect = m_pos;
    m_attrs[name] = value;
  } else if (name == L"visible" || name == L"show") {
    m_visible = !IsFalseText(value);
  } else if (name == L"enable") {
    m_enabled = !IsFalseText(value);
  } else if (name == L"check") {
    m_checked = !IsFalseText(value);
  } else {
    m_attrs[name] = value;
  }
  return true;
}

SStringW SWindow::GetAttribute(const SStringW& name) const {
  auto it = m_attrs.find(name);
  return it == m_attrs.end() ? SStringW() : it->second;
}

// Clearing the reference stops later retranslation from overwriting this text.
void SWindow::SetWindowText(LPCWSTR text) {
  m_textRef.clear();
  m_text = text == nullptr ? L"" : text;
}

// Pre-order: each widget is refreshed before its children.
void SWindow::RetranslateTree() {
  Retranslate();
  for (const auto& c : m_children) c->RetranslateTree();
}

// Only texts that came from a layout "@string\ID" are refreshed; other texts stay as set.
void SWindow::Retranslate() {
  if (!m_textRef.empty()) m_text = ResolveStringRef(m_textRef);
}

// The update flag is ignored and no event is raised; the same holds for EnableWindow.
void SWindow::SetVisible(bool show, bool /*update*/) { m_visible = show; }

void SWindow::EnableWindow(bool enable, bool /*update*/) { m_enabled = enable; }

// Has no effect without a host. Moving focus raises a kill-focus event on the widget that held it.
void SWindow::SetFocus() {
  if (m_host != nullptr) m_host->SetFocusedWidget(this);
}

bool SWindow::IsFocused() const { return m_host != nullptr && m_host->GetFocusedWidget() == this; }

// Every message is recorded for DumpState, but only 1899 has an effect. Messages are not forwarded
// to children, so anything else reaches only this widget.
LRESULT SWindow::SDispatchMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  m_dispatched.push_back(msg);
  if (msg == kMsgRetranslateWidgets) RetranslateTree();
  return 0;
}

// Equal ids keep insertion order in a multimap, so duplicate slots run in the order they were
// subscribed.
void SWindow::subscribeEvent(int id, EventSlot slot) { m_slots.emplace(id, std::move(slot)); }

// Every slot runs even after one has taken the event; any slot returning true clears bubbleUp.
bool SWindow::FireEvent(EventArgs& evt) {
  auto range = m_slots.equal_range(evt.GetID());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second(&evt)) evt.bubbleUp = false;
  }
  // This also returns true when the caller cleared bubbleUp before firing; the host is then never
  // consulted.
  if (!evt.bubbleUp) return true;
  // Without a host, an event that no slot took reports false.
  if (m_host == nullptr) return false;
  return m_host->_HandleEvent(&evt) != FALSE;
}

bool SWindow::FireCommand() {
  EventCmd evt(this);
  return FireEvent(evt);
}

// Takes ownership and gives the child's whole subtree this widget's host, which may be null. The
// returned pointer lives as long as this widget keeps the child.
SWindow* SWindow::InsertChild(std::unique_ptr<SWindow> child) {
  child->m_parent = this;
  child->AttachHost(m_host);
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

void SWindow::AttachHost(SHostWnd* host) {
  m_host = host;
  for (const auto& c : m_children) c->AttachHost(host);
}

void SWindow::OnCreateFromXml(const pugi::xml_node& /*node*/) {}

// Disabled widgets ignore clicks. Focus moves first, so the previous widget's kill-focus event
// fires before EVT_CMD.
bool SWindow::OnUserClick() {
  if (!m_enabled) return false;
  if (m_host != nullptr) m_host->SetFocusedWidget(this);
  return FireCommand();
}

// The base kind has nothing to select.
bool SWindow::OnUserSelect(int /*index*/) { return false; }

// The base kind takes the text without an enabled check or any event.
bool SWindow::OnUserType(const SStringW& text) {
  m_textRef.clear();
  m_text = text;
  return false;
}

// The automation argument is ignored. Ids other than the three listed get a plain EventArgs.
std::unique_ptr<EventArgs> SWindow::MakeEvent(int id, const std::string& /*arg*/) {
  if (id == EVT_CMD) return std::make_unique<EventCmd>(this);
  if (id == EVT_KILLFOCUS) return std::make_unique<EventKillFocus>(this);
  if (id == EVT_RE_NOTIFY) return std::make_unique<EventRENotify>(this);
  return std::make_unique<EventArgs>(this, id);
}

// One summary line, then one attr line per attribute in key order (std::map), then the recorded
// message ids if there are any.
void SWindow::DumpState(std::vector<std::string>& lines) const {
  lines.push_back(WideToUtf8(m_name) + " class=" + WideToUtf8(GetObjectClass()) +
                  " visible=" + (m_visible ? "1" : "0") + " enabled=" + (m_enabled ? "1" : "0") + " checked=" +
                  (m_checked ? "1" : "0") + " focus=" + (IsFocused() ? "1" : "0") + " text=" + Quote(m_text));
  for (const auto& kv : m_attrs) lines.push_back("  attr " + WideToUtf8(kv.first) + "=" + Quote(kv.second));
  if (!m_dispatched.empty()) {
    std::string d = "  dispatched";
    for (UINT m : m_dispatched) d += " " + std::to_string(m);
    lines.push_back(d);
  }
}

// A click checks the radio and clears the other radios of its group (its siblings).
bool SRadioBox::OnUserClick() {
  if (IsDisabled()) return false;
  if (GetParent() != nullptr) {
    // The siblings include this radio, which is cleared and then set again. A disabled sibling
    // radio can be cleared here even though a click cannot check it.
    for (const auto& sib : GetParent()->Children()) {
      if (sib->IsClass(SRadioBox::GetClassName())) sib->SetCheck(false);
    }
  }
  SetCheck(true);
  return SWindow::OnUserClick();
}

// No event is raised, and the update flag is ignored.
void SToggle::SetToggle(bool toggle, bool /*update*/) { m_toggle = toggle; }

void SToggle::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back(std::string("  toggle=") + (m_toggle ? "1" : "0"));
}

// Any index is accepted.
bool SImageWnd::SetIcon(int index) {
  m_icon = index;
  return true;
}

void SImageWnd::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back("  icon=" + std::to_string(m_icon));
}

// Typing replaces the text, cut to the limit.
bool SEdit::OnUserType(const SStringW& text) {
  if (IsDisabled()) return false;
  m_textRef.clear();
  // A limit of 0 or less means no limit. With limit 3, "abcde" becomes "abc". The event fires even
  // when the text did not change.
  m_text = m_limit > 0 && static_cast<int>(text.size()) > m_limit ? text.substr(0, m_limit) : text;
  EventRENotify evt(this);
  return FireEvent(evt);
}

// The limit is not applied here. The reference is cleared even for an equal text, but the event
// fires only on a real change.
void SEdit::SetWindowText(LPCWSTR text) {
  SStringW next = text == nullptr ? L"" : text;
  m_textRef.clear();
  if (next == m_text) return;
  m_text = next;
  EventRENotify evt(this);
  FireEvent(evt);
}

void SEdit::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back("  limit=" + std::to_string(m_limit) + " sel=" + std::to_string(m_selStart) + "," +
                  std::to_string(m_selEnd));
}

// -1 is accepted and means no selection. An out-of-range index leaves the selection as it was.
bool SListBox::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) return false;
  m_cur = index;
  return true;
}

// Out of range returns 0, which looks the same as an item whose data is 0.
LPARAM SListBox::GetItemData(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].data : 0;
}

SStringW SListBox::GetText(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].text : SStringW();
}

// <item text="" data=""/> children; "curSel" on the combo.
void SComboBox::OnCreateFromXml(const pugi::xml_node& node) {
  for (const pugi::xml_node& item : node.children("item")) {
    // A missing text gives an empty item, and missing data gives 0.
    m_list.AddItem(ToWide(item.attribute("text").value()), static_cast<LPARAM>(item.attribute("data").as_llong(0)));
  }
  // An out-of-range curSel is rejected, leaving -1. Loading does not copy the selected item's text
  // into the combo's text; only OnUserSelect does.
  m_list.SetCurSel(node.attribute("curSel").as_int(-1));
}

bool SComboBox::OnUserSelect(int index) {
  // A disabled combo or an invalid index changes nothing. Reselecting the current index still
  // raises the event.
  if (IsDisabled() || !m_list.SetCurSel(index)) return false;
  m_text = m_list.GetText(index);
  EventCBSelChange evt(this, index);
  return FireEvent(evt);
}

void SComboBox::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back("  cursel=" + std::to_string(m_list.GetCurSel()));
}

// <item text=""> elements, nested for children.
void STreeCtrl::OnCreateFromXml(const pugi::xml_node& node) { LoadItems(node, 0); }

// Handles are 1-based positions in m_nodes in pre-order, and 0 means none. A node is pushed before
// its children are loaded, so <item A><item B/></item><item C/> gives A=1, B=2 (parent 1), C=3,
// with roots [1,3].
void STreeCtrl::LoadItems(const pugi::xml_node& node, HSTREEITEM parent) {
  for (const pugi::xml_node& item : node.children("item")) {
    Node n;
    n.text = ToWide(item.attribute("text").value());
    n.parent = parent;
    m_nodes.push_back(n);
    HSTREEITEM h = m_nodes.size();
    if (parent == 0)
      m_roots.push_back(h);
    else
      m_nodes[parent - 1].children.push_back(h);
    LoadItems(item, h);
  }
}

// Handle 0 or one past the end yields null.
const STreeCtrl::Node* STreeCtrl::Get(HSTREEITEM item) const {
  return item == 0 || item > m_nodes.size() ? nullptr : &m_nodes[item - 1];
}

HSTREEITEM STreeCtrl::GetRootItem() const { return m_roots.empty() ? 0 : m_roots.front(); }

HSTREEITEM STreeCtrl::GetChildItem(HSTREEITEM item) const {
  const Node* n = Get(item);
  return n == nullptr || n->children.empty() ? 0 : n->children.front();
}

HSTREEITEM STreeCtrl::GetNextSiblingItem(HSTREEITEM item) const {
  const Node* n = Get(item);
  if (n == nullptr) return 0;
  // A root's siblings are the other roots; otherwise they are its parent's children, found by
  // linear search.
  const std::vector<HSTREEITEM>& sibs = n->parent == 0 ? m_roots : m_nodes[n->parent - 1].children;
  auto it = std::find(sibs.begin(), sibs.end(), item);
  return it == sibs.end() || it + 1 == sibs.end() ? 0 : *(it + 1);
}

// In the example tree, from B (2) there is no child and no next sibling, so the walk climbs to A,
// whose next sibling is C (3). From C it returns 0.
HSTREEITEM STreeCtrl::GetNextItem(HSTREEITEM item) const {
  HSTREEITEM child = GetChildItem(item);
  if (child != 0) return child;
  for (HSTREEITEM cur = item; cur != 0; cur = Get(cur)->parent) {
    HSTREEITEM sib = GetNextSiblingItem(cur);
    if (sib != 0) return sib;
  }
  return 0;
}

HSTREEITEM STreeCtrl::GetParentItem(HSTREEITEM item) const {
  const Node* n = Get(item);
  return n == nullptr ? 0 : n->parent;
}

bool STreeCtrl::SelectItem(HSTREEITEM item, bool /*ensureVisible*/) {
  if (Get(item) == nullptr) return false;
  // Reselecting the current item succeeds without an event.
  if (item == m_selected) return true;
  EventTCSelChanged evt(this);
  evt.hOldSel = m_selected;
  evt.hNewSel = item;
  // Stored before firing, so handlers already see the new item from GetSelectedItem.
  m_selected = item;
  FireEvent(evt);
  return true;
}

bool STreeCtrl::SetItemData(HSTREEITEM item, LPARAM data) {
  if (Get(item) == nullptr) return false;
  m_nodes[item - 1].data = data;
  return true;
}

LPARAM STreeCtrl::GetItemData(HSTREEITEM item) const {
  const Node* n = Get(item);
  return n == nullptr ? 0 : n->data;
}

SStringW STreeCtrl::GetItemText(HSTREEITEM item) const {
  const Node* n = Get(item);
  return n == nullptr ? SStringW() : n->text;
}

bool STreeCtrl::OnUserSelect(int index) {
  HSTREEITEM h = GetRootItem();
  // index counts pre-order positions from 0, so 2 picks C in the example tree. The disabled check
  // comes after the walk.
  for (int i = 0; i < index && h != 0; ++i) h = GetNextItem(h);
  if (h == 0 || IsDisabled()) return false;
  return SelectItem(h);
}

void STreeCtrl::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  int i = 0;
  // Items are numbered in the same pre-order as OnUserSelect's index.
  for (HSTREEITEM h = GetRootItem(); h != 0; h = GetNextItem(h), ++i) {
    lines.push_back("  item " + std::to_string(i) + " data=" + std::to_string(GetItemData(h)) +
                    (h == m_selected ? " selected" : "") + " text=" + Quote(GetItemText(h)));
  }
}

// The tab count is the number of child widgets. No event is raised. m_cur starts at 0 even with no
// tabs.
bool STabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  m_cur = index;
  return true;
}

bool STabCtrl::OnUserSelect(int index) { return SetCurSel(index); }

void STabCtrl::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back("  cursel=" + std::to_string(m_cur));
}

// Registering at construction puts hosts into AllHosts before their window exists.
SHostWnd::SHostWnd(LPCWSTR layoutName) : m_layoutName(layoutName == nullptr ? L"" : layoutName) {
  Hosts().push_back(this);
}

SHostWnd::~SHostWnd() {
  Hosts().erase(std::remove(Hosts().begin(), Hosts().end(), this), Hosts().end());
  // Destroys the native window only if it is still live.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// "LAYOUT:name" is layout/name.xml under the resources; the root element
// gives the size.
bool SHostWnd::LoadLayout(int* width, int* height) {
  const std::wstring prefix = L"LAYOUT:";
  // "LAYOUT:main" loads <resource dir>/layout/main.xml. On any failure the previous tree and the
  // size outputs are left untouched.
  if (m_layoutName.compare(0, prefix.size(), prefix) != 0) {
    SLogManager::Write(L"layout: bad resource name \"" + m_layoutName + L"\"");
    return false;
  }
  std::string path = StandInResourceDir() + "/layout/" + WideToUtf8(m_layoutName.substr(prefix.size())) + ".xml";
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) {
    SLogManager::Write(L"layout: cannot load \"" + m_layoutName + L"\"");
    return false;
  }
  // The document's root element is not built as a widget; its attributes only give the size,
  // defaulting to 400 by 300.
  pugi::xml_node top = doc.document_element();
  // Replacing m_root destroys the previous widget tree, with its state and subscriptions, so
  // pointers into it dangle.
  m_root = std::make_unique<SWindow>();
  m_root->SetName(L"root");
  // The host is attached before children are inserted, so InsertChild passes it down to each
  // subtree.
  m_root->AttachHost(this);
  for (const pugi::xml_node& child : top.children()) {
    if (child.type() != pugi::node_element) continue;
    std::unique_ptr<SWindow> w = BuildWidget(child);
    if (w) m_root->InsertChild(std::move(w));
  }
  *width = top.attribute("width").as_int(400);
  *height = top.attribute("height").as_int(300);
  return true;
}

HWND SHostWnd::Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int width, int height) {
  // An already live window is returned as it is, without reloading the layout.
  if (::IsWindow(m_hWnd)) return m_hWnd;
  // Cleared before the tree is rebuilt, so focus never points into the destroyed tree.
  m_focus = nullptr;
  int lw = 0;
  int lh = 0;
  if (!LoadLayout(&lw, &lh)) return nullptr;
  // On a screen the layout's size is in design pixels, scaled by the zoom.
  double zoom = ScreenActive() ? m_scale / 100.0 : 1.0;
  // A width or height above 0 wins. Otherwise, with scale 150 on a screen, a 400 by 300 layout
  // opens at 600 by 450.
  int w = width > 0 ? width : static_cast<int>(lw * zoom);
  int h = height > 0 ? height : static_cast<int>(lh * zoom);
  // LoadLayout already checked the prefix, so the colon exists and the alias is the text after it.
  std::wstring alias = m_layoutName.substr(m_layoutName.find(L':') + 1);
  m_hWnd = CreateWindowStandIn(this, alias, parent, style, exStyle, RECT{x, y, x + w, y + h});
  StandInCall("SHostWnd::Create(" + WideToUtf8(alias) + ",style=" + std::to_string(style) + ")");
  // Widgets are told the layout is done only after the native window exists.
  LayoutDone(m_root.get());
  return m_hWnd;
}

HWND SHostWnd::Create(HWND parent, int x, int y, int width, int height) {
  return Create(parent, WS_POPUP | WS_CLIPSIBLINGS, 0, x, y, width, height);
}

LRESULT SHostWnd::SendMessageW(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, msg, wParam, lParam);
}

BOOL SHostWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }

void SHostWnd::CenterWindow(HWND alternateOwner) {
  RECT mine{};
  if (!::GetWindowRect(m_hWnd, &mine)) return;
  RECT area = StandInScreenRect();
  HWND over = alternateOwner != nullptr ? alternateOwner : ::GetParent(m_hWnd);
  if (over != nullptr) ::GetWindowRect(over, &area);
  int w = mine.right - mine.left;
  int h = mine.bottom - mine.top;
  int x = area.left + ((area.right - area.left) - w) / 2;
  int y = area.top + ((area.bottom - area.top) - h) / 2;
  ::MoveWindow(m_hWnd, x, y, w, h, TRUE);
}

BOOL SHostWnd::BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
BOOL SHostWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL SHostWnd::IsWindow() const { return ::IsWindow(m_hWnd); }
BOOL SHostWnd::DestroyWindow() { return ::DestroyWindow(m_hWnd); }
BOOL SHostWnd::GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
BOOL SHostWnd::MoveWindow(int x, int y, int width, int height) {
  return ::MoveWindow(m_hWnd, x, y, width, height, TRUE);
}

// Returns null until a layout has been loaded.
SWindow* SHostWnd::FindChildByName(LPCWSTR name, int nDeep) {
  return m_root ? m_root->FindChildByName(name, nDeep) : nullptr;
}

// Not handled by default, so FireEvent reports false for events that no slot took.
BOOL SHostWnd::_HandleEvent(EventArgs* /*pEvt*/) { return FALSE; }

// Derived hosts override this. Anything returning FALSE goes on to DefWindowProcW in WindowProc.
BOOL SHostWnd::ProcessWindowMessage(HWND /*hWnd*/, UINT uMsg, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& lResult,
                                    DWORD /*dwMsgMapID*/) {
  if (uMsg == WM_DESTROY) {
    OnDestroy();
    lResult = 0;
    return TRUE;
  }
  if (uMsg == WM_CLOSE) {
    DestroyWindow();
    lResult = 0;
    return TRUE;
  }
  return FALSE;
}

// No child control here owns a native window, so nothing is reflected.
BOOL SHostWnd::ReflectNotifications(UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& lResult) {
  lResult = 0;
  return FALSE;
}

// The widget tree outlives the native window until the next Create, so a
// handler that closes its own window may still touch its widgets.
void SHostWnd::OnDestroy() { m_focus = nullptr; }

void SHostWnd::OnRefresh() {
  if (m_root) m_root->SDispatchMessage(2027, 0, 0);
}

LRESULT SHostWnd::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0)) return result;
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

void SHostWnd::SetFocusedWidget(SWindow* widget) {
  // Setting the same widget again raises nothing. Null clears focus and still notifies the old
  // widget.
  if (widget == m_focus) return;
  SWindow* old = m_focus;
  // Updated before the event fires, so the old widget's handlers already see the new focus.
  m_focus = widget;
  if (old != nullptr) {
    EventKillFocus evt(old);
    old->FireEvent(evt);
  }
}

// The host pointer itself serves as the provider token, and it is non-null only after
// CreateProvider.
IUIAProvider* SHostWnd::GetProvider() { return m_provider ? reinterpret_cast<IUIAProvider*>(this) : nullptr; }
IUIAProvider* SHostWnd::CreateProvider() {
  m_provider = true;
  return GetProvider();
}
// The host reports no child providers, no focused child provider and 0 for its mode and id.
IUIAProvider* SHostWnd::GetChildProviderByIndex(int /*index*/) { return nullptr; }
IUIAProvider* SHostWnd::GetChildProviderByPoint(POINT /*pt*/) { return nullptr; }
IUIAProvider* SHostWnd::GetFocusChildProvider() { return nullptr; }
BOOL SHostWnd::GetUIACtrlRect(RECT* rect) { return ::GetWindowRect(m_hWnd, rect); }
SStringW SHostWnd::GetUIAText() { return m_layoutName; }
SStringW SHostWnd::GetUITestID() { return m_testId; }
void SHostWnd::SetUITestID(LPCWSTR id) { m_testId = id == nullptr ? L"" : id; }
int SHostWnd::GetUIMode() { return 0; }
void SHostWnd::SortChildCtrl() {}
int SHostWnd::GetUIAID() { return 0; }

// Keeps only hosts whose native window still exists. AllHosts also returns hosts destroyed or
// never created.
std::vector<SHostWnd*> SHostWnd::LiveHosts() {
  std::vector<SHostWnd*> out;
  for (SHostWnd* h : Hosts()) {
    if (h->IsWindow()) out.push_back(h);
  }
  return out;
}

std::vector<SHostWnd*> SHostWnd::AllHosts() { return Hosts(); }

std::vector<std::string> SHostWnd::DescribeState() const {
  RECT r{};
  bool exists = IsWindow() != FALSE;
  // With no window, the rect stays all zeros.
  if (exists) GetWindowRect(&r);
  return {"window " + WideToUtf8(m_layoutName) + " exists=" + (exists ? "1" : "0") + " visible=" +
          (IsWindowVisible() ? "1" : "0") + " rect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
          std::to_string(r.right) + "," + std::to_string(r.bottom) + " scale=" + std::to_string(m_scale)};
}

// Null before Create and after Destroy.
SApplication* SApplication::getSingletonPtr() { return AppInstance().get(); }

void SApplication::Create() {
  // Replaces any earlier application, so its registrations are lost and rebuilt below.
  AppInstance() = std::make_unique<SApplication>();
  SApplication& app = *AppInstance();
  app.RegisterWindowClass<SWindow>();
  app.RegisterWindowClass<SStatic>();
  app.RegisterWindowClass<SCaption>();
  app.RegisterWindowClass<SButton>();
  app.RegisterWindowClass<SImageButton>();
  app.RegisterWindowClass<SRadioBox>();
  app.RegisterWindowClass<SLink>();
  app.RegisterWindowClass<SProgress>();
  app.RegisterWindowClass<SToggle>();
  app.RegisterWindowClass<SImageWnd>();
  app.RegisterWindowClass<SEdit>();
  app.RegisterWindowClass<SComboBox>();
  app.RegisterWindowClass<STreeCtrl>();
  app.RegisterWindowClass<STabCtrl>();
}

void SApplication::Destroy() { AppInstance().reset(); }

// Each call builds a new widget. An unregistered name yields null.
std::unique_ptr<SWindow> SApplication::CreateWindowByName(const SStringW& className) const {
  auto it = m_classes.find(className);
  return it == m_classes.end() ? nullptr : it->second();
}

}  // namespace SOUI
