#pragma once
// Backtest results as pictures (SVG).
#include <string>

#include "backtester.h"
#include "report_text.h"
#include "sweep.h"

namespace abacor_backtest {

// The price pane (candles, or the close for long ranges) with an entry mark
// under each entry and an exit mark over each exit, joined by a line in the
// rise colour for a profit and the fall colour for a loss; the equity pane
// with buy-and-hold and, when walked forward, the hindsight equity, and
// drawdowns shaded below their peak; and the statistics beside.
std::string ReportSvg(const Report& report, BarSet& bars, const std::string& formula);

// A heat map of a statistic over the two swept parameters of a table: one
// map, or an in-sample and an out-of-sample map on one colour scale.
std::string HeatMapSvg(const SweepResult& result, const SweepTable& table, Stat stat);

}  // namespace abacor_backtest
