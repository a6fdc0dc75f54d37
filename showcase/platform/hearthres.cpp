/*
 * Static skin and language managers. Each change first checks its flag in Faults() and returns 1
 * when that flag is set. On success it sends a message to every live host window so that open
 * windows update. ChangeSkin also requires the file to exist, returning 2 when it does not. It
 * remembers the path of the last successful change, which CurrentSkinFile returns.
 */
#include "showcase/platform/hearthres.h"

#include "showcase/platform/basalt.h"
#include "showcase/platform/faults.h"
#include "showcase/platform/hearth.h"
#include "showcase/platform/journal.h"
#include "showcase/platform/soui.h"
#include "showcase/platform/text.h"

namespace {
// SendMessageW delivers to each host synchronously, so all open windows have handled the change
// before the caller gets 0. Hosts whose window no longer exists are skipped.
void NotifyHosts(UINT msg) {
  for (SHostWnd* host : SHostWnd::LiveHosts()) {
    if (host->IsWindow()) host->SendMessageW(msg, 0, 0);
  }
}

std::wstring& SkinFile() {
  static std::wstring file;
  return file;
}

// Only '/' separates folders here. For example, "skins/dark/main.skin" gives "main.skin", and a
// path without '/' is kept whole.
std::string BaseName(const std::wstring& path) {
  size_t slash = path.rfind(L'/');
  return WideToUtf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}
}  // namespace

bool IMgr_Skin::Init() {
  StandInCall("IMgr_Skin::Init");
  return true;
}

void IMgr_Skin::UnInit() { StandInCall("IMgr_Skin::UnInit"); }

bool IMgr_Skin::Load() {
  StandInCall("IMgr_Skin::Load");
  return true;
}

void IMgr_Skin::RegUIHinstance_ForChangeSkin(HINSTANCE /*instance*/) {
  StandInCall("IMgr_Skin::RegUIHinstance_ForChangeSkin");
}

int IMgr_Skin::ChangeSkin(LPCWSTR path) {
  std::wstring p = path == nullptr ? L"" : path;
  StandInCall("IMgr_Skin::ChangeSkin(" + BaseName(p) + ")");
  // The fault flag is checked before the file, so a set flag returns 1 even when the file is
  // missing.
  if (Faults().changeSkin) return 1;
  if (!OM::IsFileExist(p.c_str())) return 2;
  // The path is stored only after both checks pass, so a failed change leaves CurrentSkinFile
  // unchanged.
  SkinFile() = p;
  NotifyHosts(2076);
  return 0;
}

const std::wstring& CurrentSkinFile() { return SkinFile(); }

bool IMgr_Language::Init() {
  StandInCall("IMgr_Language::Init");
  return true;
}

void IMgr_Language::UnInit() { StandInCall("IMgr_Language::UnInit"); }

int IMgr_Language::ChangeLanguage() {
  StandInCall("IMgr_Language::ChangeLanguage");
  if (Faults().changeLanguage) return 1;
  NotifyHosts(2075);
  return 0;
}

void IMgr_Language::ExitApping() { StandInCall("IMgr_Language::ExitApping"); }
