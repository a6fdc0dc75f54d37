#pragma once
// The chart page's backtest: a pane's formula over the page's bars, answered
// as JSON for the page to draw (markers on the price pane, an equity pane and
// the statistics).
//
// Request: {"options": {"lot": 100, "fee_bps": 3, "fill": "close", "walk_forward": true, ...}}
// (the options of abacor backtest, named with '_' or '-'; numbers, texts and true/false).
// Answer: {"lookAhead": [names], "walkForward": bool, "first": bar, "last": bar,
//          "stats": [{"key", "label", "kind", "value", "text", "hindsight", "hindsightText"}],
//          "trades": [{"entryBar", "entryPrice", "exitBar", "exitPrice", "shares", "costs", "profit",
//                      "return", "barsHeld", "reason", "open"}],
//          "equity": [per bar], "hindsightEquity": [per bar] or null}
// Values without a number (a ratio of a run that never varied) are null.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "backtester.h"
#include "chart_session.h"

namespace abacor_backtest {

struct BacktestApiLimits {
  int32_t bars = 250000;          // an answer carries the equity of every bar
  int32_t wholeWalkBars = 20000;  // walking forward a formula recalculated whole costs bars x bars
  size_t optionTextBytes = 64;    // one option's value
};

abacor_host::ApiResult BacktestAnswer(BarSet& bars, const std::string& formula, const Params& params,
                                      const nlohmann::json& request, const BacktestApiLimits& limits = {});

}  // namespace abacor_backtest
