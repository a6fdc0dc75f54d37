#pragma once
// Signals from a formula's named outputs: BUY and SELL (or ENTERLONG and
// EXITLONG, any case) unless the options name others, and optionally outputs
// that carry an order price.
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

class IIndexParser;
class IIndexDataProvider;
class IIndexCalculator;

namespace abacor_host {
class FormulaRunner;
}

namespace abacor_backtest {

// Output indexes of the signals; -1 for a price output that is not used.
struct SignalOutputs {
  int32_t buy = -1, sell = -1;
  int32_t buyPrice = -1, sellPrice = -1;
};

// The signals over every bar.
struct Signals {
  std::vector<uint8_t> buy, sell;           // 1 where the output's value lies beyond 1e-7 (the engine's zero)
  std::vector<double> buyPrice, sellPrice;  // empty without a price output; NaN where it has no usable price
};

// Finds the signal outputs of a compiled formula by their names as shown (any
// case); false with a message naming what is missing and the outputs the formula has.
bool FindSignalOutputs(const abacor_host::FormulaRunner& runner, const Options& options, SignalOutputs* out,
                       std::string* error);

// The signals as the whole history computed at once shows them (hindsight for
// a formula that looks at later bars). False when the calculation fails.
bool HindsightSignals(abacor_host::FormulaRunner* runner, IIndexDataProvider* bars, const SignalOutputs& outputs,
                      Signals* out);

// Sizes the signals for n bars, none firing.
void PrepareSignals(int32_t n, const SignalOutputs& outputs, Signals* out);
// Reads the signals of bars [first, last] from a calculator whose results are published.
bool ReadSignals(IIndexCalculator* calc, int32_t first, int32_t last, const SignalOutputs& outputs, Signals* out);

// The signals as each bar's newest state showed them: the formula is
// calculated bar by bar through the incremental path, and each bar's signal
// is read when that bar is the newest, as a live chart would have shown it.
bool WalkForwardSignals(abacor_host::FormulaRunner* runner, IIndexDataProvider* bars, const SignalOutputs& outputs,
                        Signals* out);

}  // namespace abacor_backtest
