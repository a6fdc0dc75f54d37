/*
 * Implements the Tarn controls, the popup helpers and the bubble window. Every toast, menu and
 * dialog call appends a line to a process-wide record, readable through KestrelRecord, and reaches
 * the screen only while ScreenActive is true. Localised texts are resolved from string references
 * when a control is built from XML. The raw references are kept so that Retranslate can resolve
 * them again in the new language. RegisterAllControl binds the rise-colour notice, then registers
 * each control class with the application singleton.
 */
#include "showcase/platform/kestrel.h"

#include <pugixml.hpp>

#include <algorithm>

#include "showcase/platform/hearth.h"
#include "showcase/platform/journal.h"
#include "showcase/platform/ledger.h"
#include "showcase/platform/screen.h"
#include "showcase/platform/standin_env.h"
#include "showcase/platform/text.h"

namespace {
// Lines accumulate for the life of the process; nothing in this file removes them.
std::vector<std::string>& Record() {
  static std::vector<std::string> lines;
  return lines;
}

std::string Q(const SStringW& text) { return "\"" + WideToUtf8(text) + "\""; }
// Null text is recorded the same way as empty text.
std::string Q(LPCWSTR text) { return Q(SStringW(text == nullptr ? L"" : text)); }
std::string Owner(HWND h) { return WideToUtf8(WindowAlias(h)); }

std::wstring ToWide(const char* s) { return Utf8ToWide(s == nullptr ? "" : s); }

constexpr UINT kMsgRiseColourChanged = 1063;
constexpr int32_t kCfgRedRises = 50501;

// Starts true and changes only when a rise-colour notice arrives.
bool& RedRises() {
  static bool red = true;
  return red;
}

// The user store holds the new convention by the time the notice comes.
void OnRiseColourNotice() {
  const LedgerStore& user = LedgerUserStore();
  auto it = user.find(kCfgRedRises);
  // A missing key counts as red rising, and only a stored 0 turns it off. For example, no entry
  // for kCfgRedRises gives true, value 0 gives false, and value 2 gives true.
  RedRises() = it == user.end() || it->second.value != 0;
}

std::wstring MenuResourceName(const std::wstring& name) {
  // Removes the 7-character "LAYOUT:" prefix: "LAYOUT:main" becomes "main", while "main" stays
  // "main".
  return name.compare(0, 7, L"LAYOUT:") == 0 ? name.substr(7) : name;
}

// The items of a menu layout, in the current language.
std::vector<ScreenMenuItem> MenuItems(const std::wstring& name) {
  std::vector<ScreenMenuItem> items;
  pugi::xml_document doc;
  std::string path = StandInResourceDir() + "/layout/" + WideToUtf8(MenuResourceName(name)) + ".xml";
  // A missing or unparsable layout file gives an empty item list.
  if (!doc.load_file(path.c_str())) return items;
  for (const pugi::xml_node& item : doc.document_element().children("item")) {
    // Every item starts unchecked. The multi-select menu reads the checked flags back after
    // tracking.
    items.push_back(ScreenMenuItem{ResolveStringRef(ToWide(item.attribute("text").value())), false});
  }
  return items;
}

// A message dialog as the screen shows it: the buttons of a style, else the
// given texts.
ScreenDialog DialogOf(const TarnDefaultDialogAttr& attr) {
  ScreenDialog d;
  d.title = attr.title;
  d.contentTitle = attr.contentTitle;
  d.contentText = attr.contentText;
  d.linkText = attr.linkText;
  d.leftCtrlKind = attr.leftCtrlKind;
  d.leftCtrlText = attr.leftCtrlText;
  // Widths of 100 or less fall back to 300. For example, 80 becomes 300 and 101 stays 101.
  d.width = attr.width > 100 ? attr.width : 300;
  // Any positive style ignores buttonText. Style 2 gives one button; any other positive style
  // gives two.
  if (attr.buttonStyle > 0) {
    d.buttons.push_back(BaseString(920004).GetString());
    if (attr.buttonStyle != 2) d.buttons.push_back(BaseString(920005).GetString());
    return d;
  }
  // Empty texts are skipped, so the buttons close up. For example, {"Yes","","No"} gives two
  // buttons.
  for (const SStringW& b : attr.buttonText) {
    if (!b.empty()) d.buttons.push_back(b);
  }
  return d;
}

// Holds the link callback of the most recent DoModal, so ClickLastLink can call it after that
// dialog has gone.
CTarnDefaultDialog::LinkSlot& LastLink() {
  static CTarnDefaultDialog::LinkSlot slot;
  return slot;
}

// A menu resource exists when its layout file does: "LAYOUT:name" or a
// bare name of type "LAYOUT".
bool MenuResourceFound(const std::wstring& name) {
  std::wstring bare = name.compare(0, 7, L"LAYOUT:") == 0 ? name.substr(7) : name;
  return StandInFileExists(StandInResourceDir() + "/layout/" + WideToUtf8(bare) + ".xml");
}
}  // namespace

const std::vector<std::string>& KestrelRecord() { return Record(); }
bool KestrelRedRises() { return RedRises(); }
void KestrelRecordLine(const std::string& line) { Record().push_back(line); }

// The notice is bound before the singleton check, so it is handled even when no application
// exists. In that case the classes are simply not registered.
void RegisterAllControl() {
  StandInCall("RegisterAllControl");
  IMessageDispatch::Bind(
      kMsgRiseColourChanged, [](UINT, WPARAM, std::shared_ptr<msg_body>) { OnRiseColourNotice(); }, &RedRises());
  SApplication* app = SApplication::getSingletonPtr();
  if (app == nullptr) return;
  app->RegisterWindowClass<CTarnTabCtrlBase>();
  app->RegisterWindowClass<CTarnTabCtrl>();
  app->RegisterWindowClass<CTarnLegend>();
  app->RegisterWindowClass<CTarnEdit>();
  app->RegisterWindowClass<CTarnPasswdEdit>();
  app->RegisterWindowClass<CTarnButton>();
  app->RegisterWindowClass<CTarnLink>();
  app->RegisterWindowClass<CTarnRedGreenStatic>();
  app->RegisterWindowClass<CTarnMarketTag>();
  app->RegisterWindowClass<CTarnLoadingFail>();
  app->RegisterWindowClass<CTarnGroupList>();
}

// <item attr="value" .../> children, each an item with those attributes.
void CTarnTabCtrlBase::OnCreateFromXml(const pugi::xml_node& node) {
  for (const pugi::xml_node& item : node.children("item")) {
    std::map<SStringW, SStringW> attrs;
    std::map<SStringW, SStringW> refs;
    for (const pugi::xml_attribute& a : item.attributes()) {
      // Every attribute is stored resolved for display. The raw value is kept in refs only when it
      // is a string reference, so Retranslate rewrites just those attributes.
      SStringW value = ToWide(a.value());
      if (IsStringRef(value)) refs[ToWide(a.name())] = value;
      attrs[ToWide(a.name())] = ResolveStringRef(value);
    }
    m_items.push_back(attrs);
    m_itemRefs.push_back(refs);
  }
  // The first item becomes current only when the XML had items. Otherwise m_cur keeps its earlier
  // value.
  if (!m_items.empty()) m_cur = 0;
}

// Items added or moved later have no references; a text the program set
// since stays as it is.
void CTarnTabCtrlBase::Retranslate() {
  SWindow::Retranslate();
  // Both sizes bound the loop because m_itemRefs can be shorter than m_items after MoveItem clears
  // it.
  for (size_t i = 0; i < m_items.size() && i < m_itemRefs.size(); ++i) {
    for (const auto& kv : m_itemRefs[i]) m_items[i][kv.first] = ResolveStringRef(kv.second);
  }
}

bool CTarnTabCtrlBase::IsItemEnabled(int order) const {
  // A missing "enable" attribute means enabled. Only the exact value "0" disables an item.
  if (order < 0 || order >= GetItemCount()) return false;
  auto it = m_items[static_cast<size_t>(order)].find(L"enable");
  return it == m_items[static_cast<size_t>(order)].end() || it->second != L"0";
}

bool CTarnTabCtrlBase::MoveItem(int from, int to) {
  if (from < 0 || from >= GetItemCount() || to < 0 || to >= GetItemCount() || from == to) return false;
  // The item is copied before the erase. For example, moving 0 to 2 in A,B,C gives B,C then B,C,A.
  auto item = m_items[static_cast<size_t>(from)];
  m_items.erase(m_items.begin() + from);
  m_items.insert(m_items.begin() + to, item);
  // Clearing the references means no item is retranslated after any move.
  m_itemRefs.clear();
  // m_cur changes only when it pointed at the moved item. A current item that shifts because of
  // the move keeps its old index.
  if (m_cur == from) m_cur = to;
  return true;
}

bool CTarnTabCtrlBase::OnUserSelect(int index) {
  // User selection is refused when the control or the item is disabled. An accepted selection
  // always fires the change events.
  if (IsDisabled() || !IsItemEnabled(index)) return false;
  return SetCurSelByOrder(index, true);
}

int CTarnTabCtrlBase::InsertItemByAttrs(const ItemAttrs& attrs) {
  std::map<SStringW, SStringW> item;
  for (const auto& kv : attrs) item[kv.first] = kv.second;
  m_items.push_back(item);
  // Pads m_itemRefs to line up with m_items even after MoveItem emptied it. For example, with 3
  // items and no refs, both vectors end at size 4.
  m_itemRefs.resize(m_items.size() - 1);
  m_itemRefs.emplace_back();
  EventArgs evt(this, EVT_TARNTAB_ITEM_INSERT);
  FireEvent(evt);
  // The new item is always appended, so its index is the last one.
  return GetItemCount() - 1;
}

bool CTarnTabCtrlBase::RemoveTabByOrder(int order) {
  if (order < 0 || order >= GetItemCount()) return false;
  m_items.erase(m_items.begin() + order);
  if (static_cast<size_t>(order) < m_itemRefs.size()) m_itemRefs.erase(m_itemRefs.begin() + order);
  // The selection is clamped to the new last item. Removing the only item leaves m_cur at -1.
  if (m_cur >= GetItemCount()) m_cur = GetItemCount() - 1;
  EventArgs evt(this, EVT_TARNTAB_ITEM_REMOVED);
  FireEvent(evt);
  return true;
}

bool CTarnTabCtrlBase::SetItemAttrByOrder(const SStringW& attr, const SStringW& value, int order) {
  if (order < 0 || order >= GetItemCount()) return false;
  m_items[static_cast<size_t>(order)][attr] = value;
  return true;
}

// Choosing the index that is already current is not rejected and still fires both events when
// notify is set.
bool CTarnTabCtrlBase::SetCurSelByOrder(int order, bool notify) {
  if (order < 0 || order >= GetItemCount()) return false;
  if (notify) {
    // SELCHANGING fires while m_cur still holds the old index; SELCHANGED fires after m_cur holds
    // the new one.
    EventArgs changing(this, EVT_TARNTAB_SELCHANGING);
    FireEvent(changing);
  }
  m_cur = order;
  if (notify) {
    EventArgs changed(this, EVT_TARNTAB_SELCHANGED);
    FireEvent(changed);
  }
  return true;
}

void CTarnTabCtrlBase::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  lines.push_back("  cursel=" + std::to_string(m_cur) + " items=" + std::to_string(m_items.size()));
  for (size_t i = 0; i < m_items.size(); ++i) {
    std::string line = "  item " + std::to_string(i);
    for (const auto& kv : m_items[i]) line += " " + WideToUtf8(kv.first) + "=" + Q(kv.second);
    lines.push_back(line);
  }
}

bool CTarnLegend::IsLegendSelected() const {
  // Only the exact value "1" counts as selected, and every query is recorded.
  bool selected = GetAttribute(L"selected") == L"1";
  KestrelRecordLine("legend " + WideToUtf8(GetName()) + " asked selected=" + (selected ? "1" : "0"));
  return selected;
}

bool CTarnLegend::OnUserClick() {
  if (IsDisabled()) return false;
  // Focus moves to the legend before the toggle. Any value other than "1" becomes "1".
  if (GetHost() != nullptr) GetHost()->SetFocusedWidget(this);
  SetAttribute(L"selected", GetAttribute(L"selected") == L"1" ? L"0" : L"1");
  EventArgs evt(this, EVT_TARNLEGEND_CLICK);
  return FireEvent(evt);
}

// <group text="" expanded="0|1"><item text="" icon="N"/></group>
void CTarnGroupList::OnCreateFromXml(const pugi::xml_node& node) {
  for (const pugi::xml_node& g : node.children("group")) {
    Group group;
    // The raw reference is kept so Retranslate can resolve it again. Groups default to collapsed.
    group.textRef = ToWide(g.attribute("text").value());
    group.data.text = ResolveStringRef(group.textRef);
    group.data.bExpanded = g.attribute("expanded").as_bool(false);
    for (const pugi::xml_node& it : g.children("item")) {
      TarnGroupListItemData item;
      group.itemRefs.push_back(ToWide(it.attribute("text").value()));
      item.text = ResolveStringRef(group.itemRefs.back());
      item.iIcon = it.attribute("icon").as_int(0);
      // Panel pointers stay null until OnLayoutDone inserts the panels.
      group.items.emplace_back(item, nullptr);
    }
    m_groups.push_back(group);
  }
}

// Inserts one panel per group, followed by one panel per item of that group, as direct children in
// display order. It then fires init events so handlers can fill in the labels, toggles and icons.
void CTarnGroupList::OnLayoutDone() {
  for (size_t g = 0; g < m_groups.size(); ++g) {
    auto panel = std::make_unique<SWindow>();
    panel->SetName(L"group_panel");
    auto toggle = std::make_unique<SToggle>();
    toggle->SetName(L"tgl_switch");
    panel->InsertChild(std::move(toggle));
    auto label = std::make_unique<SStatic>();
    label->SetName(L"txt_label");
    panel->InsertChild(std::move(label));
    m_groups[g].panel = InsertChild(std::move(panel));
    for (auto& item : m_groups[g].items) {
      auto ipanel = std::make_unique<SWindow>();
      ipanel->SetName(L"item_panel");
      auto ilabel = std::make_unique<SStatic>();
      ilabel->SetName(L"txt_label");
      ipanel->InsertChild(std::move(ilabel));
      auto img = std::make_unique<SImageWnd>();
      img->SetName(L"img_indicator");
      ipanel->InsertChild(std::move(img));
      item.second = InsertChild(std::move(ipanel));
    }
  }
  FireInitEvents();
}

void CTarnGroupList::Retranslate() {
  SWindow::Retranslate();
  bool changed = false;
  for (Group& g : m_groups) {
    SStringW text = ResolveStringRef(g.textRef);
    // Every text is reassigned, but init events fire again only when at least one resolved text
    // differs.
    changed = changed || text != g.data.text;
    g.data.text = text;
    for (size_t i = 0; i < g.items.size() && i < g.itemRefs.size(); ++i) {
      SStringW itemText = ResolveStringRef(g.itemRefs[i]);
      changed = changed || itemText != g.items[i].first.text;
      g.items[i].first.text = itemText;
    }
  }
  if (changed) FireInitEvents();
}

// Each group's header row is followed by its item rows. Item rows carry the group's expanded flag
// where the header row carries true, and every row records its group index.
std::vector<CTarnGroupList::PanelRow> CTarnGroupList::PanelRows() const {
  std::vector<PanelRow> rows;
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const Group& group = m_groups[g];
    rows.push_back(PanelRow{group.panel, true, group.data.bExpanded, true, static_cast<int>(g)});
    for (const auto& item : group.items) {
      rows.push_back(PanelRow{item.second, false, false, group.data.bExpanded, static_cast<int>(g)});
    }
  }
  return rows;
}

// The events carry pointers into m_groups, so handlers can read and change the group and item data
// in place.
void CTarnGroupList::FireInitEvents() {
  for (Group& g : m_groups) {
    EventGroupListInitGroup evt(this, g.panel, &g.data);
    FireEvent(evt);
    for (auto& item : g.items) {
      EventGroupListInitItem ievt(this, item.second, &item.first);
      FireEvent(ievt);
    }
  }
}

bool CTarnGroupList::OnUserSelect(int index) {
  // The index is a group index, not a row index. Selecting a group toggles whether it is expanded.
  if (index < 0 || index >= static_cast<int>(m_groups.size())) return false;
  Group& g = m_groups[static_cast<size_t>(index)];
  g.data.bExpanded = !g.data.bExpanded;
  EventGroupStateChanged evt(this, g.panel, &g.data);
  return FireEvent(evt);
}

std::unique_ptr<EventArgs> CTarnGroupList::MakeEvent(int id, const std::string& arg) {
  // atoi turns non-numeric text into 0, which picks group 0. "-1" converts to a huge size_t and
  // falls through to SWindow::MakeEvent.
  size_t index = static_cast<size_t>(std::atoi(arg.c_str()));
  if (index < m_groups.size()) {
    Group& g = m_groups[index];
    if (id == EVT_GROUPLIST_INIT_GROUP) return std::make_unique<EventGroupListInitGroup>(this, g.panel, &g.data);
    if (id == EVT_GROUPLIST_GROUP_STATE) return std::make_unique<EventGroupStateChanged>(this, g.panel, &g.data);
    // An init-item event always targets the group's first item.
    if (id == EVT_GROUPLIST_INIT_ITEM && !g.items.empty()) {
      return std::make_unique<EventGroupListInitItem>(this, g.items[0].second, &g.items[0].first);
    }
  }
  return SWindow::MakeEvent(id, arg);
}

void CTarnGroupList::DumpState(std::vector<std::string>& lines) const {
  SWindow::DumpState(lines);
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const Group& group = m_groups[g];
    // The toggle and label states are read from the child windows, not from the group data.
    SToggle* toggle = group.panel == nullptr ? nullptr : group.panel->FindChildByName2<SToggle>(L"tgl_switch");
    SWindow* label = group.panel == nullptr ? nullptr : group.panel->FindChildByName(L"txt_label");
    lines.push_back("  group " + std::to_string(g) + " expanded=" + (group.data.bExpanded ? "1" : "0") +
                    " toggle=" + (toggle != nullptr && toggle->GetToggle() ? "1" : "0") +
                    " label=" + Q(label == nullptr ? SStringW() : label->GetWindowText()));
    for (size_t i = 0; i < group.items.size(); ++i) {
      SWindow* panel = group.items[i].second;
      SWindow* ilabel = panel == nullptr ? nullptr : panel->FindChildByName(L"txt_label");
      SImageWnd* img = panel == nullptr ? nullptr : panel->FindChildByName2<SImageWnd>(L"img_indicator");
      lines.push_back("  item " + std::to_string(g) + "." + std::to_string(i) +
                      " label=" + Q(ilabel == nullptr ? SStringW() : ilabel->GetWindowText()) +
                      " icon=" + std::to_string(img == nullptr ? -1 : img->GetIcon()));
    }
  }
}

void ITarnToast::TrackPopupToast(HWND owner, int iconKind, LPCWSTR text, int offset, int displayTimes) {
  KestrelRecordLine("toast owner=" + Owner(owner) + " icon=" + std::to_string(iconKind) + " text=" + Q(text) +
                    " offset=" + std::to_string(offset) + " times=" + std::to_string(displayTimes));
  if (ScreenActive()) {
    // The numeric icon kind is shown as a skin name, so kind 3 becomes "kind3".
    ScreenShowToast(owner, L"kind" + std::to_wstring(iconKind), text == nullptr ? L"" : text, offset, displayTimes);
  }
}

void ITarnToast::TrackPopupToast(HWND owner, LPCWSTR iconSkin, LPCWSTR text, int offset, int displayTimes) {
  KestrelRecordLine("toast owner=" + Owner(owner) + " skin=" + Q(iconSkin) + " text=" + Q(text) +
                    " offset=" + std::to_string(offset) + " times=" + std::to_string(displayTimes));
  if (ScreenActive()) {
    ScreenShowToast(owner, iconSkin == nullptr ? L"" : iconSkin, text == nullptr ? L"" : text, offset, displayTimes);
  }
}

int ITarnMenu::TrackPopupMenu(int x, int y, HWND owner, LPCWSTR resName, LPCWSTR resType) {
  std::wstring name = resName == nullptr ? L"" : resName;
  KestrelRecordLine("menu x=" + std::to_string(x) + " y=" + std::to_string(y) + " owner=" + Owner(owner) +
                    " res=" + Q(resName) + " type=" + Q(resType) + " found=" + (MenuResourceFound(name) ? "1" : "0"));
  // Returns 0 when the screen is inactive or the layout is missing. Otherwise it returns the
  // chosen index plus 1, so a chosen index of 2 gives 3.
  if (!ScreenActive() || !MenuResourceFound(name)) return 0;
  std::vector<ScreenMenuItem> items = MenuItems(name);
  int chosen = ScreenTrackMenu(x, y, owner, &items, false);
  if (chosen >= 0) KestrelRecordLine("menu chose " + std::to_string(chosen));
  return chosen + 1;
}

std::shared_ptr<std::vector<int>> ITarnMultiSelMenu::TrackPopupMenu(int x, int y, HWND owner, LPCWSTR layout,
                                                                    int flags) {
  std::wstring name = layout == nullptr ? L"" : layout;
  KestrelRecordLine("multisel-menu x=" + std::to_string(x) + " y=" + std::to_string(y) + " owner=" + Owner(owner) +
                    " res=" + Q(layout) + " flags=" + std::to_string(flags) +
                    " found=" + (MenuResourceFound(name) ? "1" : "0"));
  auto selected = std::make_shared<std::vector<int>>();
  if (!ScreenActive() || !MenuResourceFound(name)) return selected;
  std::vector<ScreenMenuItem> items = MenuItems(name);
  ScreenTrackMenu(x, y, owner, &items, true);
  // Returns the indexes of the items left checked. For example, items 0 and 2 checked give {0,2},
  // and the result is empty when nothing was shown.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].checked) selected->push_back(static_cast<int>(i));
  }
  return selected;
}

void TarnDefaultDialogAttr::SetButtonText(LPCWSTR b1, LPCWSTR b2, LPCWSTR b3) {
  buttonText[0] = b1 == nullptr ? L"" : b1;
  buttonText[1] = b2 == nullptr ? L"" : b2;
  buttonText[2] = b3 == nullptr ? L"" : b3;
}

std::string TarnDefaultDialogAttr::Describe() const {
  return "title=" + Q(title) + " wndicon=" + Q(windowIcon) + " content_title=" + Q(contentTitle) +
         " content=" + Q(contentText) + " link=" + Q(linkText) + " icon_skin=" + Q(contentIconSkin) +
         " icon=" + std::to_string(contentIcon) + " style=" + std::to_string(buttonStyle) +
         " buttons=" + Q(buttonText[0]) + "," + Q(buttonText[1]) + "," + Q(buttonText[2]) +
         " left=" + std::to_string(leftCtrlKind) + ":" + Q(leftCtrlText) + " width=" + std::to_string(width);
}

void CTarnDefaultDialog::RegisterLinkEvent(LPCWSTR linkText, LinkSlot slot) {
  m_linkText = linkText == nullptr ? L"" : linkText;
  m_linkSlot = std::move(slot);
}

int CTarnDefaultDialog::DoModal(HWND owner) {
  KestrelRecordLine("dialog owner=" + Owner(owner) + " " + m_attr.Describe() + " link_event=" + Q(m_linkText));
  // LastLink is set before the screen check, so ClickLastLink works even when no dialog was shown.
  LastLink() = m_linkSlot;
  if (!ScreenActive()) return 1;
  LinkSlot slot = m_linkSlot;
  // The slot is copied into the callback, so clicking the link does not read members of this
  // dialog.
  int button = ScreenRunDialog(owner, DialogOf(m_attr), [slot] {
    EventArgs evt(nullptr, 8107);
    if (slot) slot(&evt);
  });
  KestrelRecordLine("dialog closed button=" + std::to_string(button));
  // Button indexes become 1-based. With no screen the result is 1, as it is for the first button.
  return button + 1;
}

int CTarnDefaultDialog::MessageBoxW(const TarnDefaultDialogAttr& attr, HWND owner) {
  KestrelRecordLine("messagebox owner=" + Owner(owner) + " " + attr.Describe());
  if (!ScreenActive()) return 1;
  int button = ScreenRunDialog(owner, DialogOf(attr), nullptr);
  KestrelRecordLine("messagebox closed button=" + std::to_string(button));
  return button + 1;
}

bool CTarnDefaultDialog::ClickLastLink() {
  // Returns false when no dialog registered a link; otherwise returns what the callback returns.
  if (!LastLink()) return false;
  EventArgs evt(nullptr, 8107);
  return LastLink()(&evt);
}

void CTarnBubbleWnd::AddPop(int groupId, const TarnBubbleGroupInfo& info) {
  Group g{groupId, info.kind, info.groupId, {}};
  if (info.bubbles) {
    for (const auto& b : *info.bubbles) {
      if (b) g.bubbles.push_back(*b);
    }
  }
  // An earlier group with the same groupId is removed, so the new group goes to the back, where
  // ShowCurrent reads it. Null bubble pointers were skipped above, and the page restarts at 0.
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (it->groupId == g.groupId) {
      m_groups.erase(it);
      break;
    }
  }
  m_groups.push_back(g);
  m_page = 0;
  KestrelRecordLine("bubble addpop param=" + std::to_string(groupId) + " group=" + std::to_string(info.groupId) +
                    " kind=" + std::to_string(info.kind) + " bubbles=" + std::to_string(g.bubbles.size()));
}

bool CTarnBubbleWnd::ShouldShowWnd() const {
  // True when any group has bubbles, even one that is not the newest.
  for (const Group& g : m_groups) {
    if (!g.bubbles.empty()) return true;
  }
  return false;
}

void CTarnBubbleWnd::UpdateBubblePos() {
  // The counter counts every call, including calls that move nothing. The bubble window takes the
  // owner window's whole rectangle.
  ++m_posUpdates;
  RECT owner{};
  if (!IsWindow() || !::GetWindowRect(m_owner, &owner)) return;
  MoveWindow(owner.left, owner.top, owner.right - owner.left, owner.bottom - owner.top);
}

// The newest group is the one shown.
void CTarnBubbleWnd::ShowCurrent() {
  if (m_groups.empty()) return;
  const Group& g = m_groups.back();
  if (g.bubbles.empty()) return;
  // The page is clamped to the last bubble. For example, page 7 in a group of 3 becomes 2.
  if (m_page >= g.bubbles.size()) m_page = g.bubbles.size() - 1;
  const TarnBubbleInfo& b = g.bubbles[m_page];
  if (SWindow* text = FindChildByName(L"txt_content")) text->SetWindowText(BaseString(b.text1).c_str());
  if (SWindow* title = FindChildByName(L"txt_title")) title->SetWindowText(BaseString(b.text2).c_str());
  if (SWindow* page = FindChildByName(L"txt_page")) {
    // The label is 1-based; page 1 of 5 shows "2/5".
    page->SetWindowText((std::to_wstring(m_page + 1) + L"/" + std::to_wstring(g.bubbles.size())).c_str());
  }
  // Groups of kind 1 never show the paging buttons. Otherwise each button shows only where there
  // is a page in its direction.
  if (SWindow* next = FindChildByName(L"btn_next")) next->SetVisible(g.kind != 1 && m_page + 1 < g.bubbles.size());
  if (SWindow* before = FindChildByName(L"btn_before")) before->SetVisible(g.kind != 1 && m_page > 0);
  if (SWindow* pic = FindChildByName(L"img_picture")) {
    // An image value of 0 hides the picture.
    pic->SetVisible(b.image != 0);
    pic->SetAttribute(L"size", std::to_wstring(b.width) + L"," + std::to_wstring(b.height));
    pic->SetAttribute(L"picture", std::to_wstring(b.image));
  }
  // The card sits beside the anchor, which is kept relative to this window
  // so that it follows the window when the owner moves.
  RECT me{};
  if (SWindow* card = FindChildByName(L"card"); card != nullptr && GetWindowRect(&me)) {
    // For example, an anchor at (500,300) with this window at (400,250) gives "100,50".
    card->SetAttribute(L"anchor", std::to_wstring(b.anchorX - me.left) + L"," + std::to_wstring(b.anchorY - me.top));
    card->SetAttribute(L"side", std::to_wstring(b.side));
  }
}

bool CTarnBubbleWnd::CurrentBubble(TarnBubbleInfo* bubble) const {
  if (m_groups.empty() || m_groups.back().bubbles.empty()) return false;
  // The page is clamped the same way as in ShowCurrent, but m_page itself is left unchanged.
  const Group& g = m_groups.back();
  *bubble = g.bubbles[std::min(m_page, g.bubbles.size() - 1)];
  return true;
}

void CTarnBubbleWnd::CloseCurrentGroup() {
  // Closing pops only the newest group. The previous group is then shown from its first page, and
  // the window hides once no groups remain.
  if (!m_groups.empty()) m_groups.pop_back();
  m_page = 0;
  if (m_groups.empty()) {
    ShowWindow(SW_HIDE);
    return;
  }
  ShowCurrent();
}

void CTarnBubbleWnd::OnBtnBefore() {
  if (m_page > 0) --m_page;
  ShowCurrent();
}

void CTarnBubbleWnd::OnBtnNext() {
  // Paging stops at either end; it does not wrap around.
  if (!m_groups.empty() && m_page + 1 < m_groups.back().bubbles.size()) ++m_page;
  ShowCurrent();
}

void CTarnBubbleWnd::OnBtnClose() { CloseCurrentGroup(); }

void CTarnBubbleWnd::OnBgWndClick() { CloseCurrentGroup(); }

void CTarnBubbleWnd::OnDestroy() {
  // The groups are cleared before the base handler runs, so a window created again starts with no
  // bubbles.
  m_groups.clear();
  m_page = 0;
  SHostWnd::OnDestroy();
}

BOOL CTarnBubbleWnd::OnInitDialog(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  // m_inits counts how many times the dialog was initialised. DescribeState reports it.
  ++m_inits;
  ShowCurrent();
  return TRUE;
}

std::vector<std::string> CTarnBubbleWnd::DescribeState() const {
  std::vector<std::string> out;
  RECT r{};
  bool exists = IsWindow() != FALSE;
  // When the window no longer exists, the rectangle is reported as zeros.
  if (exists) GetWindowRect(&r);
  out.push_back(std::string("bubble exists=") + (exists ? "1" : "0") + " visible=" + (IsWindowVisible() ? "1" : "0") +
                " owner=" + Owner(m_owner) + " rect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                std::to_string(r.right) + "," + std::to_string(r.bottom) + " inits=" + std::to_string(m_inits) +
                " posupdates=" + std::to_string(m_posUpdates) + " page=" + std::to_string(m_page) +
                " groups=" + std::to_string(m_groups.size()));
  for (const Group& g : m_groups) {
    out.push_back("  group id=" + std::to_string(g.groupId) + " kind=" + std::to_string(g.kind) +
                  " param=" + std::to_string(g.param));
    for (const TarnBubbleInfo& b : g.bubbles) {
      out.push_back("    bubble anchor=" + std::to_string(b.anchorX) + "," + std::to_string(b.anchorY) +
                    " side=" + std::to_string(b.side) + " text1=" + std::to_string(b.text1) +
                    " text2=" + std::to_string(b.text2) + " image=" + (b.image != 0 ? "1" : "0") +
                    " size=" + std::to_string(b.width) + "x" + std::to_string(b.height) +
                    " target=" + std::to_string(b.target.left) + "," + std::to_string(b.target.top) + "," +
                    std::to_string(b.target.right) + "," + std::to_string(b.target.bottom));
    }
  }
  return out;
}
