#pragma once
// The trading simulation: one long position at a time, opened and closed by
// signals, by an order price reached within the bar, or by stops; cash,
// shares and costs bar by bar.
//
// A bar is handled in the order it trades:
//   1. at the open, orders from the previous close fill: the exit first, then
//      the entry (when flat by then);
//   2. within the bar, the stops, then the signals of this bar that carry an
//      order price (exit first);
//   3. at the close, this bar's other signals: they fill at the next open, or
//      at this close with Fill::kClose (exit first);
//   4. the equity is the cash plus the shares at the close.
// A sell before the minimum holding has passed waits, and fills at the first
// fill the holding allows (an open, or a close with Fill::kClose).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "options.h"
#include "signals.h"

namespace abacor_backtest {

// Prices of every bar, oldest first.
struct PriceColumns {
  const double* open = nullptr;
  const double* high = nullptr;
  const double* low = nullptr;
  const double* close = nullptr;
  const int64_t* time = nullptr;  // seconds since 1970-01-01 00:00 UTC
  int32_t count = 0;
};

enum class ExitReason : int32_t { kSignal, kStopLoss, kTakeProfit, kTrailing, kOpen };

// The name of an exit reason at the edges: "signal", "stop-loss", "take-profit", "trailing", "open".
const char* ExitReasonName(ExitReason reason);

struct Trade {
  int32_t entryBar = 0;
  int32_t exitBar = 0;    // the last bar while the position is open
  double entryPrice = 0;  // the market price, before slippage
  double exitPrice = 0;   // the market price; the last close while open
  double shares = 0;
  double costs = 0;      // fees and slippage of both sides (of the entry while open)
  double profit = 0;     // cash back less cash paid; valued at the last close while open
  double ret = 0;        // profit / cash paid
  int32_t barsHeld = 0;  // exit bar - entry bar
  ExitReason reason = ExitReason::kSignal;
};

// An allocator that leaves new cells unwritten (no zero fill) for arrays
// whose every cell is written right after.
template <class T>
struct NoFillAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = NoFillAllocator<U>;
  };
  NoFillAllocator() = default;
  template <class U>
  NoFillAllocator(const NoFillAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A value per bar.
using BarValues = std::vector<double, NoFillAllocator<double>>;

// One simulated run over bars [first, last].
struct SimulatedRun {
  int32_t first = 0, last = -1;
  double capital = 0;
  BarValues equity;            // per bar of the range, at its close
  std::vector<Trade> trades;   // in entry order; an open position last
  int32_t barsInMarket = 0;    // bars that closed with a position
  int32_t skippedEntries = 0;  // entries the cash could not buy one lot for
};

// A run taken a stretch of bars at a time, so that signals can be read and
// statistics taken block by block while the bars are in cache.
class Simulator {
 public:
  // Bars [first, last], within the prices and the signals.
  Simulator(const PriceColumns& prices, const Signals& signals, const Options& options, int32_t first, int32_t last);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Runs the bars after those done, up to `to`; their signals must be in place.
  void RunTo(int32_t to);
  // The next bar to run.
  int32_t Done() const;
  // The run so far: its range, and the equity of the bars done.
  const SimulatedRun& Run() const { return run_; }
  // Runs the rest and returns the run, the open position as its last trade.
  SimulatedRun Finish();

 private:
  class Impl;
  SimulatedRun run_;
  std::unique_ptr<Impl> impl_;
};

// Runs the signals over bars [first, last] (within the prices and the signals).
SimulatedRun Simulate(const PriceColumns& prices, const Signals& signals, const Options& options, int32_t first,
                      int32_t last);

// What the equity of each bar of a run holds at the close, and how far it is
// below its peak so far (0.25: 25 % below).
struct Holdings {
  std::vector<double> shares, cash, drawdown;
};
Holdings HoldingsOf(const SimulatedRun& run, const PriceColumns& prices);

// Where an order at `price` fills on a bar, or false when the bar never reaches
// it. A price at or above the reference (the close before) is reached from
// below, one under it from above: the order fills at the open when the bar
// opens at or beyond it, else at the price when the bar trades through it.
bool OrderFill(double price, double reference, double open, double high, double low, double* fill);

}  // namespace abacor_backtest
