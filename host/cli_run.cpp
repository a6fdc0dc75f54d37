// abacor run: compile a formula, calculate it over a CSV file and print every output per bar.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli_args.h"
#include "cli_commands.h"
#include "csv_provider.h"
#include "formula_runner.h"
#include "indicators.h"
#include "text_encoding.h"

namespace abacor_host {
namespace {

// Tables show 6 significant digits; csv and json keep every bit of the double.
// JSON has no infinities or NaN: a value that is not finite is null there, as
// a bar without a value is (an infinity shows in tables and csv as inf).
std::string FormatValue(double v, bool json, bool fullPrecision = false) {
  // The JSON test comes first, so NaN becomes null there rather than an empty field; outside JSON
  // only NaN is blanked and infinities go on to printf.
  if (json && !std::isfinite(v)) return "null";
  if (std::isnan(v)) return "";
  char buf[64];
  // %.17g gives enough digits to read back the same double: 0.1 prints as 0.10000000000000001,
  // while %.6g prints 0.1.
  std::snprintf(buf, sizeof buf, json || fullPrecision ? "%.17g" : "%.6g", v);
  return buf;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : SanitizeUtf8(s)) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// A name as a CSV field: quoted, with its quotes doubled, when it holds a
// comma or a quote (a readable name such as "REF(C,1)").
std::string CsvField(const std::string& text) {
  // Quoted when it holds a comma, quote, CR or LF: REF(C,1) becomes "REF(C,1)" and a"b becomes
  // "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void PrintTable(const std::vector<OutputSeries>& outputs, const CsvBarProvider& bars, int32_t first, int32_t last,
                bool csv, std::ostream& out) {
  // Judged from the first two bars alone: hourly bars 3600 s apart show times, daily bars 86400 s
  // apart show only dates; with fewer than two bars no times are shown.
  const bool withTime = bars.Bars().size() > 1 && bars.Bars()[1].time - bars.Bars()[0].time < 20 * 3600;
  const char* sep = csv ? "," : "\t";
  out << "bar" << sep << "date";
  for (const auto& o : outputs) out << sep << (csv ? CsvField(o.name) : o.name);
  out << "\n";
  for (int32_t b = first; b <= last; ++b) {
    out << b << sep << FormatDateTime(bars.Bars()[b].time, withTime);
    // Output values start at bar first, so bar b reads values[b - first]; csv passes fullPrecision
    // to keep 17 digits.
    for (const auto& o : outputs) out << sep << FormatValue(o.values[b - first], false, csv);
    out << "\n";
  }
}

void PrintJson(const std::vector<OutputSeries>& outputs, const CsvBarProvider& bars, int32_t first, int32_t last,
               std::ostream& out) {
  // JSON dates always carry the time, unlike the table, and each output's values array lines up
  // with dates.
  out << "{\"first\":" << first << ",\"last\":" << last << ",\"dates\":[";
  for (int32_t b = first; b <= last; ++b)
    out << (b > first ? "," : "") << JsonString(FormatDateTime(bars.Bars()[b].time, true));
  out << "],\"outputs\":[";
  for (size_t i = 0; i < outputs.size(); ++i) {
    out << (i ? "," : "") << "{\"name\":" << JsonString(outputs[i].name) << ",\"drawType\":" << outputs[i].drawType
        << ",\"values\":[";
    for (size_t k = 0; k < outputs[i].values.size(); ++k)
      out << (k ? "," : "") << FormatValue(outputs[i].values[k], true);
    out << "]}";
  }
  out << "]}\n";
}

}  // namespace

bool ParseParams(const CliArgs& args, std::vector<std::pair<std::string, float>>* params, std::string* error) {
  for (const std::string& p : args.All("--param")) {
    size_t eq = p.find('=');
    char* end = nullptr;
    double v = eq == std::string::npos ? 0 : std::strtod(p.c_str() + eq + 1, &end);
    // Needs a nonempty name and a number filling the whole rest: "n=14" gives ("n", 14), while
    // "n=", "=3", "n=3x" and "n=inf" fail.
    if (eq == std::string::npos || eq == 0 || end == p.c_str() + eq + 1 || *end != '\0' || !std::isfinite(v)) {
      *error = "--param takes name=number, not \"" + p + "\"";
      return false;
    }
    // Parsed as a double and then narrowed to float.
    params->emplace_back(p.substr(0, eq), static_cast<float>(v));
  }
  return true;
}

bool ResolveRange(const CliArgs& args, int32_t barCount, int32_t* first, int32_t* last, std::string* error) {
  // With barCount 0 the default to is -1, so from 0 > to fails below.
  long long from = 0, to = barCount - 1;
  if (!args.GetInt("--from", &from, error) || !args.GetInt("--to", &to, error)) return false;
  // Checked in long long before narrowing, so values beyond the int32 range are rejected, not
  // truncated.
  if (from < 0 || to >= barCount || from > to) {
    *error = "the range --from " + std::to_string(from) + " --to " + std::to_string(to) + " is not within bars 0 to " +
             std::to_string(barCount - 1);
    return false;
  }
  *first = static_cast<int32_t>(from);
  *last = static_cast<int32_t>(to);
  return true;
}

namespace {

bool SameWord(const std::string& a, const std::string& b) {
  // The cast to unsigned char keeps toupper defined for bytes above 127; equal length is checked
  // first.
  auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// The formula of --indicator NAME with its usual parameters, each --param
// name=value replacing one of them.
bool IndicatorFormula(const CliArgs& args, std::string* formula, std::vector<std::pair<std::string, float>>* params,
                      std::string* error) {
  const Indicator* indicator = FindIndicator(args.Get("--indicator"));
  if (!indicator) {
    *error = "unknown indicator \"" + args.Get("--indicator") + "\" (abacor indicators lists them)";
    return false;
  }
  *formula = indicator->formula;
  *params = IndicatorDefaults(*indicator);
  std::vector<std::pair<std::string, float>> given;
  if (!ParseParams(args, &given, error)) return false;
  // Each given name replaces the default whose name matches ignoring case, so "short=10" sets
  // SHORT; an unmatched name fails and lists the indicator's names.
  for (const auto& g : given) {
    auto same = [&g](const std::pair<std::string, float>& p) { return SameWord(p.first, g.first); };
    auto it = std::find_if(params->begin(), params->end(), same);
    if (it == params->end()) {
      std::string names;
      for (const auto& p : *params) names += (names.empty() ? "" : ", ") + p.first;
      *error = std::string(indicator->name) + " has no parameter \"" + g.first + "\" (it has " + names + ")";
      return false;
    }
    it->second = g.second;
  }
  return true;
}

}  // namespace

int RunCommand(int argc, char** argv) {
  CliArgs args;
  std::string error;
  if (!args.Parse(argc, argv, 2, {"--bars", "--formula", "--indicator", "--param", "--from", "--to", "--format"}, {},
                  &error))
    return Fail(error);
  // Comparing the two Has results rejects both --formula and --indicator, and neither.
  if (!args.Has("--bars") || args.Has("--formula") == args.Has("--indicator"))
    return Fail("run needs --bars FILE and either --formula TEXT|@FILE or --indicator NAME");
  const std::string format = args.Get("--format", "table");
  if (format != "table" && format != "csv" && format != "json")
    return Fail("--format is table, csv or json, not \"" + format + "\"");
  CsvBarProvider bars;
  std::string formula;
  std::vector<std::pair<std::string, float>> params;
  // The bars are loaded first because their count bounds the range read below.
  if (!bars.Load(args.Get("--bars"), &error)) return Fail(error);
  // The && runs ParseParams only once the formula text was read; the indicator branch calls
  // ParseParams itself.
  const bool read = args.Has("--indicator") ? IndicatorFormula(args, &formula, &params, &error)
                                            : ReadFormulaArgument(args.Get("--formula"), &formula, &error) &&
                                                  ParseParams(args, &params, &error);
  if (!read) return Fail(error);
  int32_t first = 0, last = 0;
  if (!ResolveRange(args, static_cast<int32_t>(bars.Bars().size()), &first, &last, &error)) return Fail(error);
  FormulaRunner runner;
  CompileError compileError;
  // Compile errors are described against the formula text and exit with 1 instead of going through
  // Fail.
  if (!runner.Compile(formula, params, &compileError)) {
    std::cerr << DescribeCompileError(formula, compileError);
    return 1;
  }
  if (!runner.Calculate(&bars, first, last)) return Fail("the calculation failed");
  // Values come from bar first to bar last, the alignment that both printers expect.
  std::vector<OutputSeries> outputs = runner.ReadOutputs(first, last);
  if (format == "json")
    PrintJson(outputs, bars, first, last, std::cout);
  else
    PrintTable(outputs, bars, first, last, format == "csv", std::cout);
  return 0;
}

}  // namespace abacor_host
