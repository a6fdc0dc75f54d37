/*
 * Wraps native window handles in CWnd objects and gives the application object its entry point.
 * FromHandle keeps a process-wide map of wrappers for handles it did not create, and drops entries
 * whose windows have died on every call. Each wrapper method first passes a text description of
 * the call to StandInCall, then forwards to the matching Win32 function. AfxWinMain calls
 * InitInstance and then returns what ExitInstance returns.
 */
#include "showcase/platform/framework.h"

#include <map>

#include "showcase/platform/journal.h"
#include "showcase/platform/text.h"

namespace {
// Function-local static, so the map exists from first use. It owns the wrappers, and a pointer
// from FromHandle stays valid until its entry is pruned.
std::map<HWND, std::unique_ptr<CWnd>>& TempWnds() {
  static std::map<HWND, std::unique_ptr<CWnd>> wnds;
  return wnds;
}
}  // namespace

// The window is destroyed only while the handle is still valid. Pruned map entries have dead
// handles, so erasing them never destroys a live window.
CWnd::~CWnd() {
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!::IsWindow(hWnd)) return nullptr;
  auto& wnds = TempWnds();
  // Dead entries are pruned before the lookup, so a handle value reused by a new window does not
  // get a stale wrapper.
  for (auto it = wnds.begin(); it != wnds.end();) {
    it = ::IsWindow(it->first) ? std::next(it) : wnds.erase(it);
  }
  auto it = wnds.find(hWnd);
  // The first request for a handle creates the wrapper. Later requests return that same object.
  if (it == wnds.end()) {
    auto wnd = std::make_unique<CWnd>();
    wnd->m_hWnd = hWnd;
    it = wnds.emplace(hWnd, std::move(wnd)).first;
  }
  return it->second.get();
}

BOOL CWnd::ShowWindow(int cmd) {
  StandInCall("CWnd::ShowWindow(" + WideToUtf8(WindowAlias(m_hWnd)) + "," + std::to_string(cmd) + ")");
  return ::ShowWindow(m_hWnd, cmd);
}

BOOL CWnd::UpdateWindow() {
  StandInCall("CWnd::UpdateWindow(" + WideToUtf8(WindowAlias(m_hWnd)) + ")");
  return ::UpdateWindow(m_hWnd);
}

BOOL CWnd::DestroyWindow() {
  StandInCall("CWnd::DestroyWindow(" + WideToUtf8(WindowAlias(m_hWnd)) + ")");
  BOOL ok = ::DestroyWindow(m_hWnd);
  // The handle is cleared so the destructor does not destroy the window a second time.
  m_hWnd = nullptr;
  return ok;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT mine{};
  if (!::GetWindowRect(m_hWnd, &mine)) return;
  RECT area = StandInScreenRect();
  // An explicit owner takes precedence over the parent. With neither, the window is centred in the
  // StandInScreenRect area.
  HWND over = alternateOwner != nullptr ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  if (over != nullptr) ::GetWindowRect(over, &area);
  // Example: a 200x100 window over an area of (0,0)-(800,600) moves to (300,250) and keeps its
  // size.
  int w = mine.right - mine.left;
  int h = mine.bottom - mine.top;
  ::MoveWindow(m_hWnd, area.left + ((area.right - area.left) - w) / 2, area.top + ((area.bottom - area.top) - h) / 2, w,
               h, TRUE);
}

LRESULT CWnd::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

BOOL CFrameWnd::Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent) {
  StandInCall("CFrameWnd::Create(class=" + WideToUtf8(className == nullptr ? L"" : className) +
              ",title=" + WideToUtf8(title == nullptr ? L"" : title) + ",style=" + std::to_string(style) +
              ",rect=" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) +
              "," + std::to_string(rect.bottom) + ",parent=" + (parent == nullptr ? "0" : "1") + ")");
  m_hWnd = CreateWindowStandIn(this, L"placeholder", parent == nullptr ? nullptr : parent->m_hWnd, style, 0, rect);
  return m_hWnd != nullptr ? TRUE : FALSE;
}

CShellManager::CShellManager() { StandInCall("CShellManager::CShellManager"); }
CShellManager::~CShellManager() { StandInCall("CShellManager::~CShellManager"); }

void CMFCVisualManager::RecordDefaultManager(const char* name) {
  StandInCall(std::string("CMFCVisualManager::SetDefaultManager(") + name + ")");
}

void AfxEnableControlContainer() { StandInCall("AfxEnableControlContainer"); }

BOOL CWinApp::InitInstance() {
  StandInCall("CWinApp::InitInstance");
  return TRUE;
}

int CWinApp::ExitInstance() { return StandInQuitCode(); }

void CWinApp::SetRegistryKey(LPCWSTR key) {
  StandInCall("CWinApp::SetRegistryKey(" + WideToUtf8(key == nullptr ? L"" : key) + ")");
}

// The showcase's InitInstance runs the loop itself and returns FALSE, so the
// framework's own loop is never entered and is left out here.
int AfxWinMain(CWinApp* app) {
  // A null application yields exit code 1, and no instance calls are made.
  if (app == nullptr) return 1;
  app->InitInstance();
  return app->ExitInstance();
}
