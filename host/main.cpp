// abacor: the reference host's command line.
#include <cstring>
#include <iostream>

#include "cli_commands.h"

namespace abacor_host {

// Writes the message after an "abacor: " prefix to standard error and returns 2, the same exit
// status Usage is given for a command line it cannot run, so a caller can end with `return
// Fail(...)`.
int Fail(const std::string& message) {
  std::cerr << "abacor: " << message << "\n";
  return 2;
}

namespace {

// One command-line command. `name` must equal the first argument exactly (case matters); `run`
// receives the whole argc and argv, the program name and the command word included, and its result
// is the process's exit status; `usage` is printed after "abacor ", with continuation lines
// indented to sit under it.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

// The table's order is the order of the usage listing and of the search in main, where the first
// entry whose name matches wins.
constexpr Command kCommands[] = {
    {"run", RunCommand,
     "run --bars FILE (--formula TEXT|@FILE | --indicator NAME) [--param name=value]...\n"
     "      [--from N --to N] [--format table|csv|json]   compile, calculate and print every output per bar\n"
     "      (json writes null for a bar without a value and for any value that is not finite)"},
    {"chart", ChartCommand,
     "chart --bars FILE --pane FORMULA|@FILE [--pane ...]... [--param name=value]...\n"
     "      [--from N --to N] [--tools FILE.json] [--size WxH]\n"
     "      [--price-range LOW:HIGH] [--rise-green] [--no-candles] --svg OUT.svg\n"
     "      draw candles, formula panes and drawing tools as SVG; the first pane is the price pane,\n"
     "      drawn over candles unless its formula draws them (DRAWKLINE) or --no-candles is given;\n"
     "      every output without a colour keyword gets a palette colour of its own (SetOutputColor)"},
    {"backtest", BacktestCommand,
     "backtest --bars FILE|GLOB... --formula TEXT|@FILE [--param name=value|name=start:stop:step]...\n"
     "      [--buy NAME --sell NAME] [--buy-price NAME] [--sell-price NAME] [--fill next-open|close]\n"
     "      [--fee-bps X] [--min-fee X] [--slippage-bps X] [--lot N] [--min-hold N] [--size F]\n"
     "      [--capital X] [--stop-loss P] [--take-profit P] [--trailing P] [--walk-forward]\n"
     "      [--from N --to N] [--split F] [--sort STAT] [--threads N] [--format table|csv|json]\n"
     "      [--trades FILE] [--equity FILE] [--svg FILE]\n"
     "      test a formula's BUY and SELL outputs on history (long only): statistics, trades, equity;\n"
     "      parameter ranges and several files run on a thread pool, one row per grid point or file"},
    {"tools", ToolsCommand, "tools   list the drawing-tool catalogue (value, enumerator, points)"},
    {"functions", FunctionsCommand,
     "functions [NAME]   the formula language's functions by family, or the reference of one keyword"},
    {"indicators", IndicatorsCommand,
     "indicators [NAME]   the standard indicators (MA, MACD, KDJ, RSI ...), or one with its formula"},
    {"serve", ServeCommand,
     "serve [--bars FILE] [--port N] [--host ADDR] [--workspace FILE] [--no-token] [--session-idle S]\n"
     "      the interactive chart page and its JSON API over HTTP (127.0.0.1:8080 by default;\n"
     "      --port 0 picks a free port; without --bars the shipped sample is shown). Open the\n"
     "      address it prints: it carries the token the API needs (--no-token: none, for tests).\n"
     "      --workspace keeps the page's panes, tools and view in FILE across restarts;\n"
     "      sessions unused for S seconds (default 900) expire"},
};
// Keeps the table at seven commands: adding or removing an entry needs this count changed with it.
static_assert(sizeof(kCommands) / sizeof(kCommands[0]) == 7, "command table");

// Prints the synopsis and every command's usage, then returns `code` so callers can return it
// directly: standard output with 0 when help is asked for, standard error with 2 on a wrong
// command line.
int Usage(std::ostream& out, int code) {
  out << "usage: abacor COMMAND [options]\n";
  for (const Command& c : kCommands) out << "  abacor " << c.usage << "\n";
  return code;
}

}  // namespace
}  // namespace abacor_host

int main(int argc, char** argv) {
  using namespace abacor_host;
  // No command word at all is a usage error.
  if (argc < 2) return Usage(std::cerr, 2);
  // Help is recognised only as the first argument; a command's own options are left to the
  // command.
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) return Usage(std::cout, 0);
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc, argv);
  // The unknown word is quoted so an empty or blank argument still shows.
  std::cerr << "abacor: unknown command \"" << argv[1] << "\"\n";
  return Usage(std::cerr, 2);
}
