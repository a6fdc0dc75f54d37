/*
 * Writes backtest and sweep results as aligned text tables, CSV or JSON. For text and CSV, the
 * code first builds a grid of strings, then WriteAligned or WriteCsv prints it. JSON uses nlohmann
 * ordered_json, so keys come out in the order they are set. Date statistics hold bar numbers,
 * which BarDate turns into dates using the instrument's period. WriteSweep makes one Row per grid
 * point or per instrument, with pointers into the result or into local summaries, orders them with
 * SortByStat, and writes them in that order.
 */
#include "report_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "text_encoding.h"

namespace abacor_backtest {
namespace {

using Json = nlohmann::ordered_json;

// csv keeps every bit of a double; no value is an empty cell.
std::string Digits(double v) {
  if (std::isnan(v)) return "";
  char buf[40];
  // %.17g prints enough significant digits that reading the text back gives the same double.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string CsvCell(const std::string& s) {
  // Only cells containing a comma, a quote or a line break are quoted, and inner quotes are
  // doubled: a"b becomes "a""b".
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool Intraday(const BarSet& bars) {
  // type starts at 3, so a GetPeriod that leaves it untouched counts as not intraday. Every other
  // period type counts as intraday.
  int32_t type = 3, mult = 1;
  // Provider() is reached through a const_cast, because only a const BarSet is at hand here.
  const_cast<BarSet&>(bars).Provider().GetPeriod(&type, &mult);
  return type != 3;
}

// A statistic's value at the edges: dates as text, numbers as they are (json writes NaN as null).
Json StatJson(const StatSpec& spec, double v, const BarSet& bars) {
  // A date statistic becomes its date as a string, or null when it is NaN.
  if (spec.kind == StatKind::kDate) return std::isnan(v) ? Json() : Json(BarDate(bars, static_cast<int32_t>(v)));
  return Json(v);
}

Json StatsJson(const Statistics& s, const BarSet& bars) {
  Json o = Json::object();
  // One key per statistic, in the order of the Stat enum.
  for (int32_t k = 0; k < kStatCount; ++k) {
    const StatSpec& spec = SpecOf(static_cast<Stat>(k));
    o[spec.key] = StatJson(spec, s[k], bars);
  }
  return o;
}

std::string StatCsv(const StatSpec& spec, double v, const BarSet& bars) {
  // A missing date is an empty CSV cell, matching the empty cell Digits gives for NaN.
  if (spec.kind == StatKind::kDate) return std::isnan(v) ? "" : BarDate(bars, static_cast<int32_t>(v));
  return Digits(v);
}

// Columns padded to their widest cell; the first column to the left, the others to the right.
void WriteAligned(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> width;
  for (const auto& r : rows)
    for (size_t c = 0; c < r.size(); ++c) {
      // Rows may differ in length. A column's width is the widest cell among the rows that reach
      // it.
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], r[c].size());
    }
  for (const auto& r : rows) {
    std::string line;
    for (size_t c = 0; c < r.size(); ++c) {
      const std::string pad(width[c] - r[c].size(), ' ');
      // Columns after the first are right-aligned behind two spaces. With widths 9 and 5, the row
      // "a", "12" becomes "a", eight spaces, two spaces, three spaces, then "12", and trailing
      // spaces are then trimmed.
      line += c == 0 ? r[c] + pad : "  " + pad + r[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

void WriteCsv(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  for (const auto& r : rows) {
    for (size_t c = 0; c < r.size(); ++c) out << (c ? "," : "") << CsvCell(r[c]);
    out << "\n";
  }
}

Json TradeJson(const Trade& t, const BarSet& bars) {
  // The keys follow the same order as the CSV header in WriteTrades.
  Json o = Json::object();
  o["entry_date"] = BarDate(bars, t.entryBar);
  o["entry_bar"] = t.entryBar;
  o["entry_price"] = t.entryPrice;
  o["exit_date"] = BarDate(bars, t.exitBar);
  o["exit_bar"] = t.exitBar;
  o["exit_price"] = t.exitPrice;
  o["shares"] = t.shares;
  o["costs"] = t.costs;
  o["profit"] = t.profit;
  o["return"] = t.ret;
  o["bars_held"] = t.barsHeld;
  o["exit_reason"] = ExitReasonName(t.reason);
  return o;
}

// The statistics a sweep table shows; csv and json carry all of them.
constexpr Stat kTableStats[] = {Stat::kTotalReturn, Stat::kAnnualReturn, Stat::kMaxDrawdown,
                                Stat::kSharpe,      Stat::kSortino,      Stat::kTrades,
                                Stat::kWinRate,     Stat::kProfitFactor, Stat::kExposure};
// When split, each half of the table shows this shorter list.
constexpr Stat kSplitTableStats[] = {Stat::kTotalReturn, Stat::kSharpe, Stat::kMaxDrawdown, Stat::kTrades};

// One row of a sweep table: labels and its statistics.
struct Row {
  std::vector<std::string> labels;
  // A null pointer stands for a failed or empty row. It prints as "-" in a table, an empty cell in
  // CSV, and null in JSON.
  const Statistics* whole = nullptr;
  const Statistics* inSample = nullptr;
  const Statistics* outSample = nullptr;
  std::string error;
  // Rows spanning several instruments point at kNoDates instead of one instrument's dates.
  const BarSet* dates = nullptr;  // the instrument whose dates the row's statistics name
};

// CSV headers list every non-date statistic by key, with is_ and oos_ prefixes when split. Tables
// use the short column names of the fixed lists. The order must match CellsOf column for column,
// and both end with the error column.
std::vector<std::string> HeaderOf(const std::vector<std::string>& labels, bool split, bool csv) {
  std::vector<std::string> h = labels;
  auto add = [&](const char* prefix, const Stat* stats, size_t n) {
    for (size_t i = 0; i < n; ++i)
      h.push_back(prefix + std::string(csv ? SpecOf(stats[i]).key : SpecOf(stats[i]).column));
  };
  std::vector<Stat> all;
  for (int32_t k = 0; k < kStatCount; ++k)
    if (SpecOf(static_cast<Stat>(k)).kind != StatKind::kDate) all.push_back(static_cast<Stat>(k));
  if (csv && split) add("is_", all.data(), all.size()), add("oos_", all.data(), all.size());
  if (csv && !split) add("", all.data(), all.size());
  if (!csv && split)
    add("is ", kSplitTableStats, std::size(kSplitTableStats)),
        add("oos ", kSplitTableStats, std::size(kSplitTableStats));
  if (!csv && !split) add("", kTableStats, std::size(kTableStats));
  h.push_back("error");
  return h;
}

// Builds the row's cells from the same statistic lists as HeaderOf. Each statistic is read by its
// enum value as an index into the Statistics.
std::vector<std::string> CellsOf(const Row& row, bool split, bool csv, const BarSet& dates) {
  std::vector<std::string> cells = row.labels;
  auto add = [&](const Statistics* s, const Stat* stats, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const StatSpec& spec = SpecOf(stats[i]);
      const double v = s ? (*s)[static_cast<size_t>(stats[i])] : std::nan("");
      cells.push_back(csv ? Digits(v) : StatText(spec, v, dates));
    }
  };
  std::vector<Stat> all;
  for (int32_t k = 0; k < kStatCount; ++k)
    if (SpecOf(static_cast<Stat>(k)).kind != StatKind::kDate) all.push_back(static_cast<Stat>(k));
  if (csv && split) add(row.inSample, all.data(), all.size()), add(row.outSample, all.data(), all.size());
  if (csv && !split) add(row.whole, all.data(), all.size());
  if (!csv && split)
    add(row.inSample, kSplitTableStats, std::size(kSplitTableStats)),
        add(row.outSample, kSplitTableStats, std::size(kSplitTableStats));
  if (!csv && !split) add(row.whole, kTableStats, std::size(kTableStats));
  cells.push_back(row.error);
  return cells;
}

// Labels are keyed by name, only for as many entries as both lists have. A split row carries
// in_sample and out_of_sample objects instead of stats.
Json RowJson(const Row& row, const std::vector<std::string>& labelNames, bool split, const BarSet& dates) {
  Json o = Json::object();
  for (size_t i = 0; i < labelNames.size() && i < row.labels.size(); ++i) o[labelNames[i]] = row.labels[i];
  if (split) {
    o["in_sample"] = row.inSample ? StatsJson(*row.inSample, dates) : Json();
    o["out_of_sample"] = row.outSample ? StatsJson(*row.outSample, dates) : Json();
  } else {
    o["stats"] = row.whole ? StatsJson(*row.whole, dates) : Json();
  }
  o["error"] = row.error.empty() ? Json() : Json(row.error);
  return o;
}

// %g with at most six significant digits, so 12.5f prints as "12.5".
std::string ValueLabel(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

bool ParseFormat(const std::string& text, Format* out) {
  // On unknown text, *out is left unchanged and false is returned.
  if (text == "table") return *out = Format::kTable, true;
  if (text == "csv") return *out = Format::kCsv, true;
  if (text == "json") return *out = Format::kJson, true;
  return false;
}

std::string BarDate(const BarSet& bars, int32_t bar) {
  // A bar outside the instrument, such as -1 or Count(), gives an empty date.
  if (bar < 0 || bar >= bars.Count()) return "";
  return abacor_host::FormatDateTime(bars.Time(bar), Intraday(bars));
}

std::string StatText(const StatSpec& spec, double v, const BarSet& bars) {
  // Date statistics print as a date or "-". For the other kinds, NaN prints "-" and infinities
  // print "inf" or "-inf" before any number formatting.
  if (spec.kind == StatKind::kDate) return std::isnan(v) ? "-" : BarDate(bars, static_cast<int32_t>(v));
  if (std::isnan(v)) return "-";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[48];
  switch (spec.kind) {
    // Fractions print as percentages: 0.1234 becomes "12.34%".
    case StatKind::kFraction: std::snprintf(buf, sizeof buf, "%.2f%%", v * 100); break;
    case StatKind::kMoney: std::snprintf(buf, sizeof buf, "%.2f", v); break;
    case StatKind::kRatio: std::snprintf(buf, sizeof buf, "%.3f", v); break;
    case StatKind::kCount:
    case StatKind::kDays: std::snprintf(buf, sizeof buf, "%.0f", v); break;
    case StatKind::kDate: break;
  }
  return buf;
}

void WriteReport(std::ostream& out, const Report& report, const BarSet& bars, Format format) {
  // JSON keeps every statistic and trade. Hindsight is null when there is none.
  if (format == Format::kJson) {
    Json o = Json::object();
    o["bars"] = bars.Name();
    o["look_ahead"] = report.lookAhead;
    o["walk_forward"] = report.walkForward;
    o["stats"] = StatsJson(report.result.stats, bars);
    o["hindsight"] = report.hasHindsight ? Json{{"stats", StatsJson(report.hindsight.stats, bars)}} : Json();
    Json trades = Json::array();
    for (const Trade& t : report.result.run.trades) trades.push_back(TradeJson(t, bars));
    o["trades"] = trades;
    out << o.dump() << "\n";
    return;
  }
  const bool both = report.hasHindsight;
  std::vector<std::vector<std::string>> rows;
  if (format == Format::kCsv) {
    rows.push_back({"statistic", "value"});
    // With hindsight, CSV replaces its two-column header with a walk-forward and hindsight pair.
    if (both) rows.back() = {"statistic", "walk_forward", "hindsight"};
  } else {
    // Before the table, a note explains the look-ahead, or names the walk-forward run when nothing
    // looks ahead.
    if (!report.lookAhead.empty()) {
      std::string names;
      for (const auto& n : report.lookAhead) names += (names.empty() ? "" : ", ") + n;
      out << "The formula looks at later bars (" << names << "): its signals were taken bar by bar as each bar\n"
          << "stood when it was the newest (walk-forward); the hindsight result is shown beside.\n\n";
    } else if (report.walkForward) {
      out << "Walked forward bar by bar; the result of the whole history at once is shown beside.\n\n";
    }
    rows.push_back({"statistic", both ? "walk-forward" : "value"});
    if (both) rows.back().push_back("hindsight");
  }
  for (int32_t k = 0; k < kStatCount; ++k) {
    const StatSpec& spec = SpecOf(static_cast<Stat>(k));
    const bool csv = format == Format::kCsv;
    // CSV writes keys and full-precision numbers, while the table writes labels and rounded text.
    // Both give one row per statistic in enum order.
    auto text = [&](const Statistics& s) { return csv ? StatCsv(spec, s[k], bars) : StatText(spec, s[k], bars); };
    rows.push_back({csv ? spec.key : spec.label, text(report.result.stats)});
    if (both) rows.back().push_back(text(report.hindsight.stats));
  }
  if (format == Format::kCsv)
    WriteCsv(out, rows);
  else
    WriteAligned(out, rows);
}

void WriteTrades(std::ostream& out, const SimulatedRun& run, const BarSet& bars, bool json) {
  if (json) {
    Json trades = Json::array();
    for (const Trade& t : run.trades) trades.push_back(TradeJson(t, bars));
    out << trades.dump() << "\n";
    return;
  }
  // The field order in each row below must match this header.
  out << "entry_date,entry_bar,entry_price,exit_date,exit_bar,exit_price,shares,costs,profit,return,bars_held,"
         "exit_reason\n";
  for (const Trade& t : run.trades)
    out << BarDate(bars, t.entryBar) << "," << t.entryBar << "," << Digits(t.entryPrice) << ","
        << BarDate(bars, t.exitBar) << "," << t.exitBar << "," << Digits(t.exitPrice) << "," << Digits(t.shares) << ","
        << Digits(t.costs) << "," << Digits(t.profit) << "," << Digits(t.ret) << "," << t.barsHeld << ","
        << ExitReasonName(t.reason) << "\n";
}

void WriteEquity(std::ostream& out, const SimulatedRun& run, const BarSet& bars, bool json) {
  const PriceColumns p = bars.Prices();
  // Cash, shares and drawdown are indexed by position like run.equity, while the close is read by
  // absolute bar b = first + i.
  const Holdings h = HoldingsOf(run, p);
  Json rows = Json::array();
  if (!json) out << "bar,date,close,equity,cash,shares,drawdown\n";
  for (size_t i = 0; i < run.equity.size(); ++i) {
    const int32_t b = run.first + static_cast<int32_t>(i);
    if (json) {
      rows.push_back(Json{{"bar", b},
                          {"date", BarDate(bars, b)},
                          {"close", p.close[b]},
                          {"equity", run.equity[i]},
                          {"cash", h.cash[i]},
                          {"shares", h.shares[i]},
                          {"drawdown", h.drawdown[i]}});
      continue;
    }
    out << b << "," << BarDate(bars, b) << "," << Digits(p.close[b]) << "," << Digits(run.equity[i]) << ","
        << Digits(h.cash[i]) << "," << Digits(h.shares[i]) << "," << Digits(h.drawdown[i]) << "\n";
  }
  // JSON rows are gathered and written as one array at the end.
  if (json) out << rows.dump() << "\n";
}

void SortByStat(std::vector<size_t>* rows, const std::vector<const Statistics*>& stats, Stat stat) {
  const size_t k = static_cast<size_t>(stat);
  // A statistic where higher is better, or with no direction, sorts descending. A lower-is-better
  // statistic sorts ascending.
  const int32_t better = SpecOf(stat).better >= 0 ? 1 : -1;
  std::stable_sort(rows->begin(), rows->end(), [&](size_t a, size_t b) {
    const double x = stats[a] ? (*stats[a])[k] : std::nan("");
    const double y = stats[b] ? (*stats[b])[k] : std::nan("");
    // A missing or NaN value always sorts after a real one, and two missing values count as equal.
    // This keeps the ordering strict, and stable_sort keeps equal rows in their first order.
    if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
    return better > 0 ? x > y : x < y;
  });
}

void WriteSweep(std::ostream& out, const SweepResult& result, const SweepTable& table, Format format) {
  const bool split = table.split > 0;
  static const BarSet kNoDates;
  const std::vector<BarSet>& bars = *table.instruments;
  // With one grid point and several instruments, the table lists instruments instead of grid
  // points and ends with mean and median rows.
  const bool byInstrument = result.points.size() == 1 && bars.size() > 1;
  std::vector<std::string> labelNames = byInstrument ? std::vector<std::string>{"symbol"} : table.axisNames;
  std::vector<Row> rows;
  std::vector<Summary> summaries;  // per grid point over many instruments
  std::vector<Statistics> means;
  if (byInstrument) {
    const SweepPoint& p = result.points.front();
    for (size_t k = 0; k < p.cells.size(); ++k) {
      const SweepCell& c = p.cells[k];
      const bool ok = c.error.empty();
      rows.push_back(Row{{bars[k].Name()},
                         ok ? &c.whole : nullptr,
                         ok ? &c.inSample : nullptr,
                         ok ? &c.outSample : nullptr,
                         c.error,
                         &bars[k]});
    }
  } else {
    const bool many = bars.size() > 1;
    if (many) labelNames.push_back("symbols");
    // Reserving three summaries per point means push_back never reallocates, so the rows' pointers
    // into summaries stay valid.
    summaries.reserve(result.points.size() * 3);
    for (const SweepPoint& p : result.points) {
      Row row;
      row.dates = many ? &kNoDates : &bars.front();
      for (int32_t a : table.axes) row.labels.push_back(ValueLabel(p.values[static_cast<size_t>(a)]));
      std::vector<const Statistics*> whole, in, outs;
      for (const SweepCell& c : p.cells) {
        if (!c.error.empty()) {
          // A row reports the first error among its instruments, but its means still use the
          // instruments that succeeded.
          if (row.error.empty()) row.error = c.error;
          continue;
        }
        whole.push_back(&c.whole);
        in.push_back(&c.inSample);
        outs.push_back(&c.outSample);
      }
      if (!many) {
        // With one instrument, the row points straight into its cell and stays null when that cell
        // failed.
        const SweepCell& c = p.cells.front();
        if (c.error.empty()) row.whole = &c.whole, row.inSample = &c.inSample, row.outSample = &c.outSample;
      } else {
        summaries.push_back(Summarise(whole));
        summaries.push_back(Summarise(in));
        summaries.push_back(Summarise(outs));
        const size_t s = summaries.size() - 3;
        // The symbols column counts the instruments that succeeded. When none did, the statistics
        // stay null.
        row.labels.push_back(std::to_string(summaries[s].count));
        if (summaries[s].count > 0)
          row.whole = &summaries[s].mean, row.inSample = &summaries[s + 1].mean, row.outSample = &summaries[s + 2].mean;
      }
      rows.push_back(row);
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stat::kCount as sortBy means the rows keep their grid order.
  if (table.sortBy != Stat::kCount) {
    std::vector<const Statistics*> keys;
    // Split tables sort by the in-sample statistic, so out-of-sample results do not decide the
    // order.
    for (const Row& r : rows) keys.push_back(split ? r.inSample : r.whole);
    SortByStat(&order, keys, table.sortBy);
  }
  // Many instruments: the summary across them follows the rows.
  Summary whole, in, outs;
  // The summary rows are appended after sorting, so they always come last. The locals whole, in
  // and outs must outlive the writes below, because the rows point at them.
  if (byInstrument) {
    std::vector<const Statistics*> w, i, o;
    for (const Row& r : rows)
      if (r.whole) w.push_back(r.whole), i.push_back(r.inSample), o.push_back(r.outSample);
    whole = Summarise(w), in = Summarise(i), outs = Summarise(o);
    // "n of m" counts the instruments that succeeded against all listed, for example "8 of 10".
    const std::string n = std::to_string(whole.count) + " of " + std::to_string(rows.size());
    rows.push_back(Row{{"mean (" + n + ")"}, &whole.mean, &in.mean, &outs.mean, "", &kNoDates});
    rows.push_back(Row{{"median (" + n + ")"}, &whole.median, &in.median, &outs.median, "", &kNoDates});
    order.push_back(rows.size() - 2);
    order.push_back(rows.size() - 1);
  }
  if (format == Format::kJson) {
    Json o = Json::object();
    o["look_ahead"] = result.lookAhead;
    o["walk_forward"] = result.walkForward;
    Json list = Json::array();
    for (size_t i : order) list.push_back(RowJson(rows[i], labelNames, split, *rows[i].dates));
    o["rows"] = list;
    out << o.dump() << "\n";
    return;
  }
  const bool csv = format == Format::kCsv;
  std::vector<std::vector<std::string>> lines{HeaderOf(labelNames, split, csv)};
  for (size_t i : order) lines.push_back(CellsOf(rows[i], split, csv, *rows[i].dates));
  // CSV skips the look-ahead note so the file stays pure data.
  if (csv) return WriteCsv(out, lines);
  if (!result.lookAhead.empty()) {
    std::string names;
    for (const auto& n : result.lookAhead) names += (names.empty() ? "" : ", ") + n;
    out << "The formula looks at later bars (" << names << "): every backtest was walked forward.\n";
  }
  WriteAligned(out, lines);
}

}  // namespace abacor_backtest
