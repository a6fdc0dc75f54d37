// abacor backtest: a signal formula tested on the bars of one or many CSV files,
// for one set of parameters or a grid of them.
#include <glob.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "backtester.h"
#include "cli_args.h"
#include "cli_commands.h"
#include "report_svg.h"
#include "report_text.h"
#include "sweep.h"

namespace abacor_host {
namespace {

using namespace abacor_backtest;

// The options of the option table that are flags, or those that take a value, as the command line writes them.
std::vector<std::string> TableOptions(bool flags) {
  // Called with false for the option-table names that take a value and with true for its flags, so
  // Parse learns each table option's role.
  std::vector<std::string> names;
  for (int32_t i = 0; i < OptionSpecCount(); ++i)
    if ((OptionSpecs()[i].kind == OptionKind::kFlag) == flags)
      names.push_back(std::string("--") + OptionSpecs()[i].name);
  return names;
}

bool ReadOptions(const CliArgs& args, Options* options, std::string* error) {
  for (int32_t i = 0; i < OptionSpecCount(); ++i) {
    const OptionSpec& spec = OptionSpecs()[i];
    const std::string flag = std::string("--") + spec.name;
    // Only options present on the command line are applied, in table order; the first value
    // SetOption rejects stops the loop with its message.
    if (args.Has(flag) && !SetOption(options, spec, args.Get(flag), flag, error)) return false;
  }
  return true;
}

// A value holding *, ? or [ is treated as a glob pattern; any other value is a plain path, kept
// even when no such file exists, so loading reports it later.
bool HasPattern(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

// The --bars values: files, and patterns expanded in sorted order.
bool BarFiles(const CliArgs& args, std::vector<std::string>* files, std::string* error) {
  for (const std::string& v : args.All("--bars")) {
    if (!HasPattern(v)) {
      files->push_back(v);
      continue;
    }
    glob_t found{};
    // Flags of 0 let glob sort its matches; any nonzero code, no match included, fails the
    // command, and globfree runs before the check either way.
    const int rc = glob(v.c_str(), 0, nullptr, &found);
    for (size_t i = 0; rc == 0 && i < found.gl_pathc; ++i) files->push_back(found.gl_pathv[i]);
    globfree(&found);
    if (rc != 0) {
      *error = "--bars " + v + ": no file matches";
      return false;
    }
  }
  return true;
}

// --split: the fraction of each instrument's bars that is in-sample.
bool ReadSplit(const CliArgs& args, double* out, std::string* error) {
  if (!args.Has("--split")) return true;
  double v = 0;
  // The negated comparisons also reject NaN; 0.7 passes, while 0, 1 and text that is not a number
  // fail.
  if (!ParseNumber(args.Get("--split"), &v) || !(v > 0) || !(v < 1)) {
    *error = "--split takes the in-sample fraction of the bars, above 0 and below 1 (e.g. 0.7), not \"" +
             args.Get("--split") + "\"";
    return false;
  }
  *out = v;
  return true;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  // A path of "-" writes to standard output instead of a file.
  if (path == "-") {
    std::cout << text;
    return true;
  }
  std::ofstream out(path, std::ios::binary);
  // A file that cannot be opened makes the write fail, which lands in the error branch.
  if (out << text) return true;
  *error = path + ": cannot write the file";
  return false;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One instrument, one set of parameters: the report, and the files asked for.
int SingleBacktest(const CliArgs& args, const SweepSpec& spec, BarSet& bars, Format format) {
  std::string error;
  int32_t first = 0, last = 0;
  // --from/--to are checked against this instrument's bar count, defaulting to all of its bars.
  if (!ResolveRange(args, bars.Count(), &first, &last, &error)) return Fail(error);
  Params params;
  // SingleBacktest is reached only when no axis has more than one value, so each axis contributes
  // its single first value.
  for (const auto& a : spec.axes) params.emplace_back(a.name, a.values.front());
  Backtester tester;
  CompileError compileError;
  if (!tester.Prepare(spec.formula, params, spec.options, &compileError, &error)) {
    // A compile error code of 0 means the failure was not in the formula, so the plain message
    // goes through Fail; otherwise the error is described against the formula text and the exit
    // code is 1.
    if (compileError.code == 0) return Fail(error);
    std::cerr << DescribeCompileError(spec.formula, compileError);
    return 1;
  }
  Report report;
  if (!tester.Run(bars, first, last, &report, &error)) return Fail(error);
  WriteReport(std::cout, report, bars, format);
  // Writes one optional file: skipped when the option is absent, in JSON when its path ends with
  // ".json", otherwise in the writer's other form. error is captured by reference, so a write
  // failure's message reaches Fail.
  auto file = [&](const char* option, auto write) {
    if (!args.Has(option)) return true;
    std::ostringstream text;
    write(text, EndsWith(args.Get(option), ".json"));
    return WriteFile(args.Get(option), text.str(), &error);
  };
  const SimulatedRun& run = report.result.run;
  // The || chain stops at the first failure, so --equity is written only after --trades succeeded.
  if (!file("--trades", [&](std::ostream& o, bool json) { WriteTrades(o, run, bars, json); }) ||
      !file("--equity", [&](std::ostream& o, bool json) { WriteEquity(o, run, bars, json); }))
    return Fail(error);
  if (args.Has("--svg") && !WriteFile(args.Get("--svg"), ReportSvg(report, bars, spec.formula), &error))
    return Fail(error);
  return 0;
}

// A grid of parameters, or many instruments: the table, and a heat map for two parameters.
int SweepBacktest(const CliArgs& args, const SweepSpec& spec, std::vector<BarSet>& instruments, Format format) {
  std::string error;
  // These options describe one run over one instrument's bars, so a sweep refuses them before any
  // work.
  for (const char* option : {"--trades", "--equity", "--from", "--to"})
    if (args.Has(option)) return Fail(std::string(option) + " takes one --bars file and no parameter ranges");
  SweepTable table;
  table.instruments = &instruments;
  table.split = spec.split;
  // Only axes with two or more values become table axes; single-valued ones stay fixed for every
  // row.
  for (size_t a = 0; a < spec.axes.size(); ++a) {
    if (spec.axes[a].values.size() < 2) continue;
    table.axes.push_back(static_cast<int32_t>(a));
    table.axisNames.push_back(spec.axes[a].name);
  }
  const bool grid = !table.axes.empty();
  // kCount stands for no statistic chosen: without a grid the rows are not sorted by a statistic,
  // --sort refuses it, and the heat map falls back to Sharpe.
  table.sortBy = grid ? Stat::kSharpe : Stat::kCount;
  if (args.Has("--sort")) {
    table.sortBy = FindStat(args.Get("--sort"));
    // kCount and date statistics are refused as sort keys, whatever name produced them.
    if (table.sortBy == Stat::kCount || SpecOf(table.sortBy).kind == StatKind::kDate)
      return Fail("--sort takes a statistic such as sharpe, total_return or max_drawdown, not \"" + args.Get("--sort") +
                  "\"");
  }
  // A heat map needs exactly two swept axes; checked before RunSweep starts.
  if (args.Has("--svg") && table.axes.size() != 2)
    return Fail("--svg draws a heat map of two swept parameters (--param A=start:stop:step --param B=...)");
  SweepResult result;
  CompileError compileError;
  if (!RunSweep(spec, instruments, &result, &compileError, &error)) {
    if (compileError.code == 0) return Fail(error);
    std::cerr << DescribeCompileError(spec.formula, compileError);
    return 1;
  }
  WriteSweep(std::cout, result, table, format);
  const Stat shown = table.sortBy == Stat::kCount ? Stat::kSharpe : table.sortBy;
  if (args.Has("--svg") && !WriteFile(args.Get("--svg"), HeatMapSvg(result, table, shown), &error)) return Fail(error);
  return 0;
}

}  // namespace

int BacktestCommand(int argc, char** argv) {
  CliArgs args;
  std::string error;
  std::vector<std::string> valued = {"--formula", "--param", "--from",  "--to",   "--format", "--trades",
                                     "--equity",  "--svg",   "--split", "--sort", "--threads"};
  // Valued options are the fixed list plus the table's value options; the table's flags become
  // Parse's flags and --bars is the one option that takes several values.
  for (const auto& name : TableOptions(false)) valued.push_back(name);
  if (!args.Parse(argc, argv, 2, valued, TableOptions(true), &error, {"--bars"})) return Fail(error);
  if (!args.Has("--bars") || !args.Has("--formula"))
    return Fail("backtest needs --bars FILE... and --formula TEXT|@FILE");
  SweepSpec spec;
  Format format = Format::kTable;
  if (!ParseFormat(args.Get("--format", "table"), &format))
    return Fail("--format is table, csv or json, not \"" + args.Get("--format") + "\"");
  // The || chain stops at the first failing reader, and its message is the one reported.
  if (!ReadFormulaArgument(args.Get("--formula"), &spec.formula, &error) || !ReadOptions(args, &spec.options, &error) ||
      !ReadSplit(args, &spec.split, &error))
    return Fail(error);
  for (const std::string& p : args.All("--param")) {
    ParamAxis axis;
    if (!ParseParamAxis(p, &axis, &error)) return Fail(error);
    spec.axes.push_back(axis);
  }
  // hardware_concurrency may return 0, hence the max with 1; --threads overrides this only when
  // present.
  long long threads = std::max(1u, std::thread::hardware_concurrency());
  if (!args.GetInt("--threads", &threads, &error)) return Fail(error);
  if (threads < 1 || threads > 256) return Fail("--threads takes a whole number from 1 to 256");
  spec.threads = static_cast<int32_t>(threads);
  std::vector<std::string> files;
  if (!BarFiles(args, &files, &error)) return Fail(error);
  std::vector<BarSet> instruments(files.size());
  // The error string is overwritten by each failing load; it is used only when there is a single
  // file.
  for (size_t i = 0; i < files.size(); ++i) {
    // With many files a bad one fails only its own row.
    if (!instruments[i].Load(files[i], &error) && files.size() == 1) return Fail(error);
  }
  bool grid = false;
  // grid is true when any --param axis has more than one value.
  for (const auto& a : spec.axes) grid = grid || a.values.size() > 1;
  // One file, one parameter set and no positive split run a single backtest; anything else, a
  // positive --split on one file included, goes to the sweep.
  if (files.size() == 1 && !grid && spec.split <= 0) return SingleBacktest(args, spec, instruments.front(), format);
  return SweepBacktest(args, spec, instruments, format);
}

}  // namespace abacor_host
