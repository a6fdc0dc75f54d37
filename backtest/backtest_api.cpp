/*
 * Turns a JSON backtest request into a JSON answer for one formula over one BarSet. BacktestAnswer
 * checks the bars against the limits, reads the request's options into an Options through the
 * option table, prepares a Backtester and runs it over every bar. StatsJson, TradesJson and
 * EquityJson then render the Report, and every computed double that may be non-finite passes
 * through Number, so it becomes null. Failures return early as ApiError: 400 for a malformed
 * request, 413 for too many bars, 422 for unusable bars or a formula that does not compile, and
 * 500 for a failed run.
 */
#include "backtest_api.h"

#include <abacor/abacor.h>

#include <cmath>
#include <cstdio>

#include "report_text.h"

namespace abacor_backtest {
namespace {

using Json = nlohmann::json;
using abacor_host::ApiError;
using abacor_host::ApiResult;

// Indexed by StatKind; the static_assert fails the build when a kind up to kDays has no name here.
constexpr const char* kKindNames[] = {"date", "count", "money", "fraction", "ratio", "days"};
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == static_cast<size_t>(StatKind::kDays) + 1,
              "one name per statistic kind");

// A number, or null when it has none (NaN, infinities).
Json Number(double v) { return std::isfinite(v) ? Json(v) : Json(); }

// option := a JSON number, text or true/false, as the command line would write it
bool OptionText(const Json& value, size_t most, std::string* text) {
  // Comma expression: assigns the text, then yields true. JSON true and false become "true" and
  // "false", which a flag option accepts.
  if (value.is_boolean()) return *text = value.get<bool>() ? "true" : "false", true;
  if (value.is_string()) {
    *text = value.get<std::string>();
    // A string longer than `most` bytes is refused, though it has already been written to *text.
    return text->size() <= most;
  }
  // Arrays, objects and null are refused without an error text, so the caller's generic message is
  // shown.
  if (!value.is_number()) return false;
  char buf[40];
  // %.17g keeps enough digits for a double to read back unchanged, e.g. 3 gives "3" and 0.1 gives
  // "0.10000000000000001". Number texts are not checked against `most`.
  std::snprintf(buf, sizeof buf, "%.17g", value.get<double>());
  *text = buf;
  return true;
}

// A request without "options" keeps every default and succeeds; only a non-object request or bad
// options fill *failure.
bool ReadOptions(const Json& request, const BacktestApiLimits& limits, Options* options, ApiResult* failure) {
  if (!request.is_object()) {
    *failure = ApiError(400, "expected {\"options\": {...}}");
    return false;
  }
  if (!request.contains("options")) return true;
  const Json& given = request["options"];
  // Keys are unique in a JSON object, so more keys than there are options means some key is
  // unknown or two keys ("fee_bps", "fee-bps") name one option; such a request is refused before
  // any option is set.
  if (!given.is_object() || given.size() > static_cast<size_t>(OptionSpecCount())) {
    *failure = ApiError(400, "\"options\" is an object of backtest options");
    return false;
  }
  // Options are applied in the object's iteration order, so of two keys naming the same option the
  // later one wins.
  for (const auto& item : given.items()) {
    const OptionSpec* spec = FindOption(item.key());
    std::string text, error;
    if (!spec) {
      *failure = ApiError(400, "no backtest option \"" + item.key().substr(0, 40) + "\"");
      return false;
    }
    if (!OptionText(item.value(), limits.optionTextBytes, &text) ||
        !SetOption(options, *spec, text, item.key(), &error)) {
      *failure = ApiError(400, error.empty() ? item.key() + " takes a number, a text or true/false" : error);
      return false;
    }
  }
  return true;
}

// One row per statistic, from Stat 0 up to kStatCount - 1, with the value and its formatted text
// side by side.
Json StatsJson(const Report& report, const BarSet& bars) {
  Json stats = Json::array();
  for (int32_t k = 0; k < kStatCount; ++k) {
    const StatSpec& spec = SpecOf(static_cast<Stat>(k));
    std::string label = spec.label;
    while (!label.empty() && label.front() == ' ') label.erase(0, 1);
    const double v = report.result.stats[static_cast<size_t>(k)];
    Json row = {{"key", spec.key},
                {"label", label},
                {"kind", kKindNames[static_cast<size_t>(spec.kind)]},
                {"value", Number(v)},
                {"text", StatText(spec, v, bars)}};
    // On a report without hindsight the keys are left out rather than set to null.
    if (report.hasHindsight) {
      const double h = report.hindsight.stats[static_cast<size_t>(k)];
      row["hindsight"] = Number(h);
      row["hindsightText"] = StatText(spec, h, bars);
    }
    stats.push_back(row);
  }
  return stats;
}

// One object per trade, in the run's order; "open" is true exactly when the exit reason is kOpen.
// Only costs, profit and return go through Number.
Json TradesJson(const SimulatedRun& run) {
  Json trades = Json::array();
  for (const Trade& t : run.trades) {
    trades.push_back({{"entryBar", t.entryBar},
                      {"entryPrice", t.entryPrice},
                      {"exitBar", t.exitBar},
                      {"exitPrice", t.exitPrice},
                      {"shares", t.shares},
                      {"costs", Number(t.costs)},
                      {"profit", Number(t.profit)},
                      {"return", Number(t.ret)},
                      {"barsHeld", t.barsHeld},
                      {"reason", ExitReasonName(t.reason)},
                      {"open", t.reason == ExitReason::kOpen}});
  }
  return trades;
}

Json EquityJson(const SimulatedRun& run) {
  Json equity = Json::array();
  // One value per element of run.equity, with non-finite ones as null.
  for (double e : run.equity) equity.push_back(Number(e));
  return equity;
}

}  // namespace

ApiResult BacktestAnswer(BarSet& bars, const std::string& formula, const Params& params, const Json& request,
                         const BacktestApiLimits& limits) {
  // Bars whose last Load or Set failed are answered with that reason before anything else is done.
  if (!bars.Problem().empty()) return ApiError(422, bars.Problem());
  if (bars.Count() > limits.bars)
    return ApiError(413, "a backtest on the page takes at most " + std::to_string(limits.bars) + " bars");
  Options options;
  ApiResult failure;
  // Options are read before the formula is compiled, so a bad option never costs a compile.
  if (!ReadOptions(request, limits, &options, &failure)) return failure;
  Backtester tester;
  abacor_host::CompileError compileError;
  std::string error;
  if (!tester.Prepare(formula, params, options, &compileError, &error))
    return ApiError(422, compileError.code != 0 ? compileError.message : error);
  bool whole = false;
  tester.Runner().Parser()->GetRecalcAll(&whole);
  // A formula recalculated whole is recalculated over every visible bar at each walk step, so the
  // cost grows as bars x bars; above wholeWalkBars (20000 by default) the page refuses it.
  if (tester.WalksForward() && whole && bars.Count() > limits.wholeWalkBars)
    return ApiError(413, "walking forward a formula that is recalculated whole takes at most " +
                             std::to_string(limits.wholeWalkBars) + " bars on the page; use abacor backtest");
  Report report;
  // Trades the whole history, bar 0 through the last bar.
  if (!tester.Run(bars, 0, bars.Count() - 1, &report, &error)) return ApiError(500, error);
  Json answer = {{"lookAhead", report.lookAhead},
                 {"walkForward", report.walkForward},
                 {"first", report.result.run.first},
                 {"last", report.result.run.last},
                 {"stats", StatsJson(report, bars)},
                 {"trades", TradesJson(report.result.run)},
                 {"equity", EquityJson(report.result.run)},
                 {"hindsightEquity", report.hasHindsight ? EquityJson(report.hindsight.run) : Json()}};
  // The hindsight equity is null when the run was not walked forward.
  return {200, answer};
}

}  // namespace abacor_backtest
