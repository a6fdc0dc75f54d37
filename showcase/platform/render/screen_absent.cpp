// The screen of a build without X, Cairo and Pango: always headless.
#include "showcase/platform/screen.h"

bool ScreenOpen() { return false; }
bool ScreenActive() { return false; }
void ScreenClose() {}
void InstallScreenLoop(std::ostream& /*out*/) {}
void ScreenSync() {}
std::vector<std::string> ScreenDescribeLayout(HWND /*hWnd*/) { return {}; }
void ScreenShowToast(HWND, const std::wstring&, const std::wstring&, int, int) {}
int ScreenTrackMenu(int, int, HWND, std::vector<ScreenMenuItem>*, bool) { return -1; }
int ScreenRunDialog(HWND, const ScreenDialog&, const std::function<void()>&) { return -1; }
