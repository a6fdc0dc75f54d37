// abacor indicators [NAME]: the standard indicators, or one of them with its
// parameters and formula.
#include <cstdio>
#include <string>

#include "cli_commands.h"
#include "indicators.h"

namespace abacor_host {
namespace {

// "SHORT=12 LONG=26 MID=9"
std::string Defaults(const Indicator& indicator) {
  // Joins the defaults as NAME=value with single spaces; %g drops trailing zeros, so 12.0 shows as
  // 12.
  std::string out;
  for (const auto& p : IndicatorDefaults(indicator)) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(p.second));
    out += (out.empty() ? "" : " ") + p.first + "=" + value;
  }
  return out;
}

void PrintOne(const Indicator& indicator) {
  std::printf("%s: %s\n\n%s\n\nparameters:\n", indicator.name, indicator.title, indicator.description);
  for (const IndicatorParam& p : indicator.params) {
    // Parameters whose name is null are not printed.
    if (!p.name) continue;
    // %-6s and %-5g pad name and value to columns of 6 and 5 characters.
    std::printf("  %-6s %-5g %s (%g to %g)\n", p.name, static_cast<double>(p.value), p.description,
                static_cast<double>(p.min), static_cast<double>(p.max));
  }
  std::printf("\nformula:\n%s\n", indicator.formula);
}

}  // namespace

int IndicatorsCommand(int argc, char** argv) {
  // argv[1] is the subcommand, so argc 3 means one NAME and argc 2 lists every indicator.
  if (argc > 3) return Fail("indicators takes at most one NAME");
  if (argc == 3) {
    const Indicator* indicator = FindIndicator(argv[2]);
    if (!indicator) return Fail(std::string("unknown indicator \"") + argv[2] + "\"");
    PrintOne(*indicator);
    return 0;
  }
  for (const Indicator& indicator : kIndicators)
    std::printf("%-6s %-40s %s\n", indicator.name, indicator.title, Defaults(indicator).c_str());
  std::printf("\nabacor indicators NAME prints one with its formula; abacor run --indicator NAME runs it.\n");
  return 0;
}

}  // namespace abacor_host
