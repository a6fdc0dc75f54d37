// Process entry of the stand-in build: real windows when a display is
// reachable, the automation console in any case, then the framework runs the
// application object.
#include <iostream>

#include "showcase/platform/automation.h"
#include "showcase/platform/faults.h"
#include "showcase/platform/framework.h"
#include "showcase/platform/screen.h"
#include "showcase/vitrine_app.h"

int main() {
  for (const std::string& item : RefusedEnvFaults()) {
    std::cerr << "vitrine: VITRINE_FAULTS: unknown fault " << item << " (ignored)\n";
  }
  // With a display the console shares the loop with the windows.
  if (ScreenOpen()) {
    InstallScreenLoop(std::cout);
  } else {
    InstallAutomationConsole(std::cin, std::cout);
  }
  int code = AfxWinMain(&theApp);
  ScreenClose();
  return code;
}
