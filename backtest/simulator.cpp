/*
 * Simulates one long position over a range of bars from the signal flags and price columns.
 * Simulator::Impl holds the cash, the shares and the open trade's entry state. RunTo alternates
 * Step, which handles one bar in trading order, with Quiet, which fills in the equity of bars
 * where nothing can happen and jumps to the next bar that needs a step. Finish runs the remaining
 * bars and records a still-open position as a trade with reason kOpen. HoldingsOf rebuilds shares,
 * cash and drawdown per bar afterwards from the equity and the trades.
 */
#include "simulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace abacor_backtest {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr const char* kReasonNames[] = {"signal", "stop-loss", "take-profit", "trailing", "open"};
static_assert(sizeof(kReasonNames) / sizeof(kReasonNames[0]) == static_cast<size_t>(ExitReason::kOpen) + 1,
              "one name per exit reason");

// The costs of the options in the forms the loop uses.
struct Costs {
  // Rates are fractions and slippage is a price multiplier: 10 bps gives feeRate 0.001, and 5 bps
  // slippage gives buySlip 1.0005 and sellSlip 0.9995.
  double feeRate, minFee, buySlip, sellSlip, lot, size;

  explicit Costs(const Options& o)
      : feeRate(o.feeBps / 10000.0),
        minFee(o.minFee),
        buySlip(1.0 + o.slippageBps / 10000.0),
        sellSlip(1.0 - o.slippageBps / 10000.0),
        lot(o.lot),
        size(o.size) {}

  // A zero value pays no fee; otherwise the larger of rate and minimum applies, e.g. a value of
  // 1000 at 0.001 with minFee 5 pays 5.
  double Fee(double value) const { return value > 0 ? std::max(value * feeRate, minFee) : 0.0; }
  bool Affords(double lots, double px, double budget) const {
    const double value = lots * lot * px;
    return value + Fee(value) <= budget;
  }

  // Shares of whole lots that a budget buys at execution price px, fees included.
  double Shares(double cash, double px) const {
    // Example: cash 10000, size 1, px 99, feeRate 0.001, lot 100, minFee 0 gives floor(10000 /
    // 9909.9) = 1 lot, and 2 lots are not affordable, so 100 shares.
    const double budget = cash * size;
    if (!(budget > 0) || !(px > 0)) return 0;
    double lots = std::floor(budget / (px * (1.0 + feeRate) * lot));
    // A minimum fee can exceed value * rate, so the lots are also capped to what the budget less
    // minFee buys.
    if (minFee > 0) lots = std::min(lots, std::floor((budget - minFee) / (px * lot)));
    if (!(lots > 0)) return 0;
    // The divisions round: step down to what is affordable, then up while one more lot still is.
    for (int i = 0; i < 4 && lots > 0 && !Affords(lots, px, budget); ++i) lots -= 1;
    // At most four steps down; if the estimate is still unaffordable after them, nothing is
    // bought.
    if (lots > 0 && !Affords(lots, px, budget)) return 0;
    if (Affords(lots + 1, px, budget)) lots += 1;
    return lots * lot;
  }
};

// The stop levels of the options, as factors of the entry price or the peak.
struct Stops {
  double lossFactor, profitFactor, trailFactor;
  bool any;

  // A lower factor of 0 marks a stop that is not used, and kInf puts take-profit out of reach;
  // e.g. stopLoss 5 gives 0.95 and takeProfit 10 gives 1.1.
  explicit Stops(const Options& o)
      : lossFactor(o.stopLoss > 0 ? 1.0 - o.stopLoss / 100.0 : 0.0),
        profitFactor(o.takeProfit > 0 ? 1.0 + o.takeProfit / 100.0 : kInf),
        trailFactor(o.trailing > 0 ? 1.0 - o.trailing / 100.0 : 0.0),
        any(o.stopLoss > 0 || o.takeProfit > 0 || o.trailing > 0) {}
};

}  // namespace

class Simulator::Impl {
 public:
  // priced_ is set when either price column exists, so PricedSignals is skipped when neither does;
  // cash starts at the capital.
  Impl(const PriceColumns& p, const Signals& s, const Options& o, SimulatedRun* run)
      : p_(p),
        s_(s),
        o_(o),
        costs_(o),
        stops_(o),
        priced_(!s.buyPrice.empty() || !s.sellPrice.empty()),
        run_(run),
        cash_(o.capital),
        next_(run->first) {}

  // Bars [run_->first, to], after those done.
  void RunTo(int32_t to);
  void Finish();
  int32_t Done() const { return next_; }

 private:
  bool Long() const { return shares_ > 0; }
  // Example: entry on bar 10 with minHold 3 may sell from bar 13.
  bool MaySell(int32_t b) const { return b - entryBar_ >= o_.minHold; }

  void Enter(int32_t b, double price, bool atOpen);
  void Exit(int32_t b, double price, ExitReason reason);
  void CheckStops(int32_t b);
  void PricedSignals(int32_t b);
  void CloseSignals(int32_t b, int32_t last);
  void Step(int32_t b, int32_t last, double* equity);
  int32_t Quiet(int32_t b, int32_t last, double* equity);

  const PriceColumns& p_;
  const Signals& s_;
  const Options& o_;
  const Costs costs_;
  const Stops stops_;
  const bool priced_;  // signals may carry an order price
  SimulatedRun* run_;

  double cash_;
  double shares_ = 0;
  int32_t entryBar_ = 0;
  double entryPrice_ = 0;
  double paid_ = 0;        // cash the entry took, fees included
  double entryCosts_ = 0;  // its fee and slippage
  double peak_ = 0;        // the highest price since the entry, for the trailing stop
  // With an entry at the open this is the entry bar itself; with an entry at a close it is the
  // next bar.
  int32_t stopsFrom_ = 0;  // the first bar whose range lies wholly after the entry
  bool exitWanted_ = false;
  bool buyAtOpen_ = false;
  int32_t next_ = 0;  // the next bar to run
};

void Simulator::Impl::Enter(int32_t b, double price, bool atOpen) {
  // Slippage raises the price paid, while entryPrice_ keeps the market price. For 100 shares at 50
  // with buySlip 1.001, px is 50.05 and the slippage counted in entryCosts_ is 5.
  const double px = price * costs_.buySlip;
  const double shares = costs_.Shares(cash_, px);
  // When no whole lot is affordable the entry is counted as skipped and the position stays flat.
  if (!(shares > 0)) {
    ++run_->skippedEntries;
    return;
  }
  const double value = shares * px;
  const double fee = costs_.Fee(value);
  cash_ -= value + fee;
  shares_ = shares;
  entryBar_ = b;
  entryPrice_ = price;
  paid_ = value + fee;
  entryCosts_ = fee + (value - shares * price);
  peak_ = price;
  stopsFrom_ = atOpen ? b : b + 1;
  exitWanted_ = false;
}

void Simulator::Impl::Exit(int32_t b, double price, ExitReason reason) {
  const double px = price * costs_.sellSlip;
  const double value = shares_ * px;
  const double fee = costs_.Fee(value);
  cash_ += value - fee;
  Trade t;
  t.entryBar = entryBar_;
  t.exitBar = b;
  t.entryPrice = entryPrice_;
  t.exitPrice = price;
  t.shares = shares_;
  // Adds the exit fee and the sell slippage (shares * price - value) to the entry's costs; profit
  // is the net cash back less all the cash the entry took.
  t.costs = entryCosts_ + fee + (shares_ * price - value);
  t.profit = value - fee - paid_;
  t.ret = t.profit / paid_;
  t.barsHeld = b - entryBar_;
  t.reason = reason;
  run_->trades.push_back(t);
  shares_ = 0;
  exitWanted_ = false;
}

// Stops below the price (loss, trailing) are taken before the one above it
// when a bar reaches both: the bar's path within is unknown, so the worse one.
void Simulator::Impl::CheckStops(int32_t b) {
  // lower is the higher of the loss and trailing levels, or -inf with neither: entry 100 with a 5
  // % loss stop gives 95, and a peak of 110 with a 10 % trail gives 99, so the trailing stop
  // applies.
  double lower = -kInf;
  ExitReason lowerReason = ExitReason::kStopLoss;
  if (stops_.lossFactor > 0) lower = entryPrice_ * stops_.lossFactor;
  if (stops_.trailFactor > 0) {
    const double trail = peak_ * stops_.trailFactor;
    if (trail > lower) lower = trail, lowerReason = ExitReason::kTrailing;
  }
  const double upper = entryPrice_ * stops_.profitFactor;
  const double open = p_.open[b];
  // A gap through a level fills at the open, beyond the level; only a bar that opens inside is
  // then checked against its low, and after that its high.
  if (open <= lower) return Exit(b, open, lowerReason);
  if (open >= upper) return Exit(b, open, ExitReason::kTakeProfit);
  if (p_.low[b] <= lower) return Exit(b, lower, lowerReason);
  if (p_.high[b] >= upper) return Exit(b, upper, ExitReason::kTakeProfit);
}

namespace {

bool OrderFillAt(const PriceColumns& p, int32_t b, double price, double* fill) {
  // The reference tells whether the order price is reached from below or from above; bar 0 has no
  // close before it, so its open is used.
  const double reference = b > 0 ? p.close[b - 1] : p.open[b];
  return OrderFill(price, reference, p.open[b], p.high[b], p.low[b], fill);
}

}  // namespace

void Simulator::Impl::PricedSignals(int32_t b) {
  double fill = 0;
  if (Long() && !s_.sellPrice.empty() && s_.sell[b] && !std::isnan(s_.sellPrice[b])) {
    if (!MaySell(b))
      exitWanted_ = true;
    else if (OrderFillAt(p_, b, s_.sellPrice[b], &fill))
      Exit(b, fill, ExitReason::kSignal);
  }
  // The entry is tried after the exit, so a position closed on this bar can reopen on it; an entry
  // filled at the open lets the stops apply from this same bar.
  if (!Long() && !s_.buyPrice.empty() && s_.buy[b] && !std::isnan(s_.buyPrice[b]) &&
      OrderFillAt(p_, b, s_.buyPrice[b], &fill))
    Enter(b, fill, fill == p_.open[b]);
}

void Simulator::Impl::CloseSignals(int32_t b, int32_t last) {
  // Signals carrying a usable price were already handled in PricedSignals; only the others act
  // here.
  const bool sell = s_.sell[b] && (s_.sellPrice.empty() || std::isnan(s_.sellPrice[b]));
  const bool buy = s_.buy[b] && (s_.buyPrice.empty() || std::isnan(s_.buyPrice[b]));
  if (o_.fill == Fill::kClose) {
    if (Long() && (sell || exitWanted_)) {
      if (MaySell(b))
        Exit(b, p_.close[b], ExitReason::kSignal);
      else
        exitWanted_ = true;
    }
    if (!Long() && buy) Enter(b, p_.close[b], false);
    return;
  }
  if (Long() && sell) exitWanted_ = true;
  // In next-open mode a buy on the range's last bar is dropped, because no later bar exists to
  // fill it.
  buyAtOpen_ = buy && b < last;
}

void Simulator::Impl::Step(int32_t b, int32_t last, double* equity) {
  if (o_.fill == Fill::kNextOpen) {
    if (Long() && exitWanted_ && MaySell(b)) Exit(b, p_.open[b], ExitReason::kSignal);
    if (buyAtOpen_ && !Long()) Enter(b, p_.open[b], true);
    buyAtOpen_ = false;
  }
  if (stops_.any && Long() && b >= stopsFrom_ && MaySell(b)) CheckStops(b);
  if (priced_) PricedSignals(b);
  // CloseSignals also runs for a pending exitWanted_, so that with Fill::kClose a sell held back
  // by minHold retries at each close.
  if (s_.buy[b] | s_.sell[b] | exitWanted_) CloseSignals(b, last);
  if (!Long()) {
    equity[b] = cash_;
    return;
  }
  // peak_ is raised after this bar's stops were checked, so a bar's high moves the trailing level
  // only from the next bar on.
  equity[b] = cash_ + shares_ * p_.close[b];
  ++run_->barsInMarket;
  if (b >= stopsFrom_) peak_ = std::max(peak_, p_.high[b]);
}

// Bars on which nothing can happen: flat without a buy signal, or long
// without a signal or a stop. Returns the first bar that needs a step.
namespace {

// The first bar in [b, last] whose flag is set, or last + 1 (flags are 0 or 1).
int32_t NextFlag(const uint8_t* flags, int32_t b, int32_t last) {
  if (b > last) return b;
  // Searching for the byte 1 relies on every flag being exactly 0 or 1.
  const void* found = std::memchr(flags + b, 1, static_cast<size_t>(last - b + 1));
  return found ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - flags) : last + 1;
}

}  // namespace

int32_t Simulator::Impl::Quiet(int32_t b, int32_t last, double* equity) {
  // Pending orders fill at the next open, so the next bar needs a full step; when flat, nothing
  // happens before the next buy flag.
  if (buyAtOpen_ || exitWanted_ || b > last) return b;
  const int32_t nextBuy = NextFlag(s_.buy.data(), b, last);
  if (!Long()) {
    std::fill(equity + b, equity + nextBuy, cash_);
    return nextBuy;
  }
  // With stops, any bar of a held position may exit, so none is skipped.
  if (stops_.any) return b;
  // While long without stops, the span ends at the next sell flag or before the next buy flag,
  // whichever comes first.
  const int32_t end = NextFlag(s_.sell.data(), b, nextBuy - 1);
  const double cash = cash_, shares = shares_;
  const double* close = p_.close;
  for (int32_t k = b; k < end; ++k) equity[k] = cash + shares * close[k];
  run_->barsInMarket += end - b;
  return end;
}

void Simulator::Impl::RunTo(int32_t to) {
  to = std::min(to, run_->last);
  // The pointer is offset by first, so the equity can be indexed by bar number.
  double* equity = run_->equity.data() - run_->first;
  for (int32_t b = next_; b <= to;) {
    Step(b, run_->last, equity);
    b = Quiet(b + 1, to, equity);
    next_ = b;
  }
}

void Simulator::Impl::Finish() {
  // Only once every bar has run is the open position recorded, valued at the last close with no
  // exit fee or slippage.
  if (!Long() || next_ <= run_->last) return;
  const int32_t last = run_->last;
  Trade t;
  t.entryBar = entryBar_;
  t.exitBar = last;
  t.entryPrice = entryPrice_;
  t.exitPrice = p_.close[last];
  t.shares = shares_;
  t.costs = entryCosts_;
  t.profit = shares_ * p_.close[last] - paid_;
  t.ret = t.profit / paid_;
  t.barsHeld = last - entryBar_;
  t.reason = ExitReason::kOpen;
  run_->trades.push_back(t);
}

const char* ExitReasonName(ExitReason reason) {
  const auto i = static_cast<size_t>(reason);
  return i < sizeof(kReasonNames) / sizeof(kReasonNames[0]) ? kReasonNames[i] : "?";
}

bool OrderFill(double price, double reference, double open, double high, double low, double* fill) {
  // Example: reference 100 and a buy price of 102; a bar opening at 101 with a high of 103 fills
  // at 102, and one opening at 104 fills at 104.
  if (price >= reference) {
    if (open >= price) return *fill = open, true;
    if (high >= price) return *fill = price, true;
    return false;
  }
  if (open <= price) return *fill = open, true;
  if (low <= price) return *fill = price, true;
  return false;
}

Simulator::Simulator(const PriceColumns& prices, const Signals& signals, const Options& options, int32_t first,
                     int32_t last) {
  first = std::max(first, 0);
  // The range is clamped to the prices and to both flag arrays; last never drops below first - 1,
  // so an empty range gives no equity cells.
  last = std::min({last, prices.count - 1, static_cast<int32_t>(signals.buy.size()) - 1,
                   static_cast<int32_t>(signals.sell.size()) - 1});
  run_.first = first;
  run_.last = std::max(last, first - 1);
  run_.capital = options.capital;
  run_.equity.resize(static_cast<size_t>(run_.last - first + 1));
  impl_ = std::make_unique<Impl>(prices, signals, options, &run_);
}

Simulator::~Simulator() = default;

void Simulator::RunTo(int32_t to) { impl_->RunTo(to); }

int32_t Simulator::Done() const { return impl_->Done(); }

SimulatedRun Simulator::Finish() {
  impl_->RunTo(run_.last);
  impl_->Finish();
  return std::move(run_);
}

SimulatedRun Simulate(const PriceColumns& prices, const Signals& signals, const Options& options, int32_t first,
                      int32_t last) {
  return Simulator(prices, signals, options, first, last).Finish();
}

Holdings HoldingsOf(const SimulatedRun& run, const PriceColumns& prices) {
  Holdings h;
  const size_t n = run.equity.size();
  h.shares.assign(n, 0.0);
  h.cash.resize(n);
  h.drawdown.resize(n);
  double peak = 0;
  size_t trade = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t b = run.first + static_cast<int32_t>(i);
    // The trades are in order: the one holding bar b's close, if any, is the first not closed by then.
    while (trade < run.trades.size() && run.trades[trade].exitBar <= b && run.trades[trade].reason != ExitReason::kOpen)
      ++trade;
    // A trade closed on bar b was skipped above, so its exit bar holds no shares at the close,
    // while its entry bar does.
    if (trade < run.trades.size() && run.trades[trade].entryBar <= b) h.shares[i] = run.trades[trade].shares;
    const double e = run.equity[i];
    h.cash[i] = e - h.shares[i] * prices.close[b];
    peak = std::max(peak, e);
    // Example: a peak of 12000 and an equity of 9000 give 0.25.
    h.drawdown[i] = peak > 0 ? 1.0 - e / peak : 0.0;
  }
  return h;
}

}  // namespace abacor_backtest
