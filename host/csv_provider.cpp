/*
 * Turns CSV text into an ordered vector of bars and serves them to the calculator through the
 * provider interfaces. Load reads a file in one piece, or as a stream when it cannot seek, and
 * hands the text to Parse. Parse splits lines and fields, maps columns from an optional header,
 * converts dates through one LocalClock and numbers with ParseNumber, and rejects repeated or
 * descending times. SetBars stores the bars, clears the visible limit, derives the period from the
 * median gap and precomputes one column per field. Per-bar queries are bounded by Count, which
 * SetVisibleCount can lower, while FieldColumn hands out columns built over all loaded bars.
 */
#include "csv_provider.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "local_time.h"

namespace abacor_host {
namespace {

// Column order of a headerless file: Parse maps index c to field c for date through volume and
// leaves amount unmapped, and kColumnCount sizes the per-column arrays.
enum Column { kDate, kOpen, kHigh, kLow, kClose, kVolume, kAmount, kColumnCount };

struct ColumnName {
  const char* name;
  Column column;
};

// Header words for each column. Several spellings map to one column, and Parse keeps the first
// header field that matches.
constexpr ColumnName kColumnNames[] = {
    {"date", kDate},  {"datetime", kDate}, {"time", kDate},       {"timestamp", kDate}, {"day", kDate},
    {"open", kOpen},  {"high", kHigh},     {"low", kLow},         {"close", kClose},    {"volume", kVolume},
    {"vol", kVolume}, {"amount", kAmount}, {"turnover", kAmount},
};
static_assert(sizeof(kColumnNames) / sizeof(kColumnNames[0]) == 13, "column names");

// Surrounding white space removed, then one pair of surrounding double quotes.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  s = s.substr(b, e - b);
  // A quote is stripped only when one stands at each end, so a lone leading quote stays in the
  // field; blanks inside the quotes are kept.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// fields := field {',' field}; a comma between double quotes does not split.
void SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
  fields->clear();
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Each double quote flips the state, so a doubled quote flips it twice and leaves it
    // unchanged. The quotes stay in the field until Trim removes an outer pair.
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ',' && !quoted) {
      fields->push_back(Trim(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last field runs to the line's end, so every line yields at least one field and a trailing
  // comma yields an empty last field; Parse reads fields[0] without checking.
  fields->push_back(Trim(line.substr(start)));
}

// Lowercases through unsigned char so bytes above 127 are passed to tolower as valid values;
// header words then match in any case.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// number := what strtod reads, the whole field, finite and not subnormal.
bool ParseNumber(std::string_view text, double* out) {
  if (text.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars is the fast path and must consume the whole text. A result that is infinite, or
  // subnormal and not zero, is not taken here and goes on to the strtod path.
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v) &&
      (v == 0 || std::fabs(v) >= std::numeric_limits<double>::min())) {
    *out = v;
    return true;
  }
  // The rest ('+', hexadecimal, leading blanks inside quotes, out of range) as strtod reads it.
  const std::string copy(text);
  char* stop = nullptr;
  // errno is cleared first because strtod only sets it on a range error, so a stale value would
  // reject a good number.
  errno = 0;
  v = std::strtod(copy.c_str(), &stop);
  // The whole copy must be consumed: "1.5x" stops at the x and fails, and the empty text never
  // reaches here.
  if (stop != copy.c_str() + copy.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseDigits(std::string_view s, size_t pos, size_t len, int* out) {
  // The bounds check comes first, so a short text fails instead of reading past its end. Digits
  // build the value left to right: "07" gives 7.
  if (pos + len > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// date := yyyy sep mm sep dd | yyyymmdd ; time := hh:mm[:ss]
bool ParseDatePart(std::string_view s, int* y, int* mo, int* d, size_t* next) {
  // A separator at index 4 that repeats at index 7 selects the ten-character form. A mismatched
  // pair falls through to the compact form, where the separator fails the digit test.
  if (s.size() >= 10 && (s[4] == '-' || s[4] == '/') && s[7] == s[4]) {
    *next = 10;
    return ParseDigits(s, 0, 4, y) && ParseDigits(s, 5, 2, mo) && ParseDigits(s, 8, 2, d);
  }
  *next = 8;
  return ParseDigits(s, 0, 4, y) && ParseDigits(s, 4, 2, mo) && ParseDigits(s, 6, 2, d);
}

}  // namespace

// datetime := date [(' ' | 'T') time], a real date of the years 1900 to 9999 and a time of day.
bool ParseWallClock(std::string_view text, int64_t* wallSeconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  size_t pos = 0;
  if (!ParseDatePart(text, &y, &mo, &d, &pos)) return false;
  if (pos < text.size()) {
    // Text after the date must start with a space or 'T'; anything else, including trailing
    // characters after a compact date, fails here.
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    // Hours need two digits and a colon right after them. The pos + 2 >= size test fails text that
    // ends after the hours.
    if (!ParseDigits(text, pos, 2, &h) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
        !ParseDigits(text, pos + 3, 2, &mi))
      return false;
    pos += 5;
    if (pos < text.size()) {
      // Seconds are optional, but after hh:mm only ":ss" may follow. The final length check
      // rejects anything left over, such as a fractional second.
      if (text[pos] != ':' || !ParseDigits(text, pos + 1, 2, &sec)) return false;
      pos += 3;
    }
    if (pos != text.size()) return false;
  }
  // Ranges are checked after parsing, since two digits alone allow 99. A second of 60 is admitted
  // here as a leap second and narrowed by the next rule.
  if (y < 1900 || y > 9999 || !ValidDate(y, mo, d) || h > 23 || mi > 59 || sec > 60) return false;
  // A leap second is the next minute's first, unless that is on the next day.
  if (sec == 60 && h == 23 && mi == 59) return false;
  *wallSeconds = DaysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + sec;
  return true;
}

bool ParseDateTime(const std::string& text, int64_t* epochSeconds) {
  int64_t wall = 0;
  // Unlike Parse, which keeps one LocalClock across all its lines, each call converts on its own
  // through LocalClock::Once.
  return ParseWallClock(text, &wall) && LocalClock::Once(wall, epochSeconds);
}

bool DateNumberToWallClock(int64_t date, int64_t* wallSeconds) {
  if (date <= 0) return false;
  // Splits yyyymmdd arithmetically: 12345678 gives year 1234, month 56 and day 78, which the
  // checks below reject.
  const int64_t y = date / 10000;
  const int32_t mo = static_cast<int32_t>(date / 100 % 100), d = static_cast<int32_t>(date % 100);
  if (y < 1900 || y > 9999 || !ValidDate(y, mo, d)) return false;
  *wallSeconds = DaysFromCivil(y, mo, d) * kSecondsPerDay;
  return true;
}

std::string FormatDateTime(int64_t epochSeconds, bool withTime) {
  std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  // A failed conversion to local time is reported as "?".
  if (!localtime_r(&t, &tm)) return "?";
  char buf[32];
  std::strftime(buf, sizeof buf, withTime ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &tm);
  return buf;
}

bool CsvBarProvider::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open the file";
    return false;
  }
  std::string text;
  // The string is sized from the stream length so the file is read in one call; gcount then
  // shrinks it if fewer bytes arrived.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg yields -1 on a stream that cannot seek, and a size of zero also takes the stream path.
  if (size > 0 && in) {
    text.resize(static_cast<size_t>(size));
    in.read(&text[0], size);
    text.resize(static_cast<size_t>(in.gcount()));
  } else {
    // Not seekable (a pipe): read it as a stream.
    in.clear();
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  return Parse(text, path, error);
}

bool CsvBarProvider::Parse(const std::string& text, const std::string& source, std::string* error) {
  // fail writes "source:line: what" into error when one is given and always returns false, so
  // every check returns through it.
  auto fail = [&](int line, const std::string& what) {
    if (error) *error = source + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  static const char* const kNames[kColumnCount] = {"date", "open", "high", "low", "close", "volume", "amount"};
  int columns[kColumnCount];
  // Without a header, columns sit in enum order: date at 0 through volume at 5, and amount is off
  // (-1).
  for (int c = 0; c < kColumnCount; ++c) columns[c] = c < kAmount ? c : -1;
  std::vector<Bar> bars;
  std::vector<std::string_view> fields;
  LocalClock clock;
  // Besides testing a field, toEpoch fills the bar's wallClock and time, so the first-line test
  // and the date column share one conversion path.
  auto toEpoch = [&clock](std::string_view f, int64_t* wall, int64_t* epoch) {
    return ParseWallClock(f, wall) && clock.ToEpoch(*wall, epoch);
  };
  int lineNo = 0;
  bool sawHeader = false;
  const std::string_view all(text);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // Lines may end in CRLF; the carriage return is dropped before trimming and splitting.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and whitespace-only lines are skipped but still counted, so messages name the right
    // line.
    if (Trim(line).empty()) continue;
    SplitFields(line, &fields);
    Bar bar;
    // Only the first non-blank line, before any bar or header, can be a header: it is one when its
    // first field is not a date. A later line whose date fails is reported as "not a date".
    if (bars.empty() && !sawHeader && !toEpoch(fields[0], &bar.wallClock, &bar.time)) {
      // The first line names the columns.
      sawHeader = true;
      // A header replaces the default positions entirely; columns it does not name stay -1.
      for (int c = 0; c < kColumnCount; ++c) columns[c] = -1;
      for (size_t i = 0; i < fields.size(); ++i)
        for (const ColumnName& cn : kColumnNames)
          if (Lower(fields[i]) == cn.name && columns[cn.column] < 0) columns[cn.column] = static_cast<int>(i);
      // Date, open, high, low, close and volume are required. Only amount may be missing, which
      // then makes hasAmount false on every bar.
      for (int c = 0; c < kAmount; ++c)
        if (columns[c] < 0) return fail(lineNo, std::string("missing column \"") + kNames[c] + "\"");
      continue;
    }
    // targets is indexed by Column. The date slot is null because dates go through toEpoch
    // instead.
    double* targets[kColumnCount] = {nullptr, &bar.open, &bar.high, &bar.low, &bar.close, &bar.volume, &bar.amount};
    for (int c = 0; c < kColumnCount; ++c) {
      if (columns[c] < 0) continue;
      // A row shorter than a mapped column fails instead of reading past its fields; fields past
      // the mapped ones are ignored.
      if (static_cast<size_t>(columns[c]) >= fields.size())
        return fail(lineNo, std::string("missing value for column \"") + kNames[c] + "\"");
      const std::string_view f = fields[columns[c]];
      if (c == kDate) {
        if (!toEpoch(f, &bar.wallClock, &bar.time)) return fail(lineNo, "not a date: \"" + std::string(f) + "\"");
        continue;
      }
      if (!ParseNumber(f, targets[c]))
        return fail(lineNo, std::string("not a number in column \"") + kNames[c] + "\": \"" + std::string(f) + "\"");
    }
    bar.hasAmount = columns[kAmount] >= 0;
    // Times must strictly increase: an equal time fails as repeated and a smaller one as out of
    // order. This keeps bars_ sorted for the binary search in GetBarIndexByTime.
    if (!bars.empty() && bar.time == bars.back().time)
      return fail(lineNo, "repeated date: \"" + std::string(fields[columns[kDate]]) + "\"");
    if (!bars.empty() && bar.time < bars.back().time) return fail(lineNo, "dates are not in ascending order");
    bars.push_back(bar);
  }
  if (bars.empty()) return fail(lineNo, "no bars");
  SetBars(std::move(bars));
  return true;
}

void CsvBarProvider::SetBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  // New bars clear any visible limit set for the previous ones.
  visible_ = -1;
  // DerivePeriod and BuildColumns both read bars_, so they run after it has been replaced.
  DerivePeriod();
  BuildColumns();
}

// Each column holds what GetFieldValue answers for every bar, NaN where it fails.
void CsvBarProvider::BuildColumns() {
  // The ids are the cases GetFieldValue answers, and one column is built per id in this order.
  static constexpr int32_t kFieldIds[] = {1, 2, 3, 4, 5, 6, 15};
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const size_t n = bars_.size();
  columns_.clear();
  for (const int32_t id : kFieldIds) {
    Column column{id, std::vector<double>(n)};
    double* cells = column.cells.data();
    for (size_t i = 0; i < n; ++i) {
      const Bar& b = bars_[i];
      switch (id) {
        case 1: cells[i] = b.high; break;
        case 2: cells[i] = b.open; break;
        case 3: cells[i] = b.low; break;
        case 4: cells[i] = b.close; break;
        case 5: cells[i] = b.hasAmount ? b.amount : kNone; break;
        case 6: cells[i] = b.volume; break;
        // Id 15 is the previous bar's close. The first bar has none and gets NaN, where
        // GetFieldValue returns false.
        default: cells[i] = i > 0 ? bars_[i - 1].close : kNone; break;  // 15: the close before
      }
    }
    columns_.push_back(std::move(column));
  }
}

void CsvBarProvider::DerivePeriod() {
  // The defaults (type 3, multiplier 1) are the daily setting and are kept when there are fewer
  // than two bars.
  periodType_ = 3;
  periodMult_ = 1;
  if (bars_.size() < 2) return;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < bars_.size(); ++i) gaps.push_back(bars_[i].time - bars_[i - 1].time);
  // nth_element finds the median gap without a full sort. With an even count it takes the upper
  // middle: gaps 60, 60, 300, 300 give 300.
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  int64_t gap = gaps[gaps.size() / 2];
  if (gap >= 20 * 3600) return;  // daily bars (weekends make some gaps longer)
  periodType_ = 1;               // minutes
  // Minute bars: a median gap of 300 seconds gives multiplier 5, and a gap under 60 seconds floors
  // to 0 and is lifted to 1.
  periodMult_ = static_cast<int32_t>(std::max<int64_t>(gap / 60, 1));
}

int32_t CsvBarProvider::Count() const {
  int32_t n = static_cast<int32_t>(bars_.size());
  // A visible limit above the bar count is clamped to it, and any negative limit shows every bar.
  return visible_ >= 0 ? std::min(visible_, n) : n;
}

bool CsvBarProvider::GetBarCount(int32_t* count) {
  if (!count) return false;
  *count = Count();
  return true;
}

// The total and the visible count are the same here; both follow the visible limit.
bool CsvBarProvider::GetTotalBarCount(int32_t* count) { return GetBarCount(count); }

bool CsvBarProvider::GetFieldValue(int32_t fieldId, int32_t bar, double* value) {
  // Indices at or past the visible count are refused, so the calculator cannot read bars beyond
  // the limit.
  if (!value || bar < 0 || bar >= Count()) return false;
  const Bar& b = bars_[bar];
  switch (fieldId) {
    case 1: *value = b.high; return true;
    case 2: *value = b.open; return true;
    case 3: *value = b.low; return true;
    case 4: *value = b.close; return true;
    case 5:
      if (!b.hasAmount) return false;
      *value = b.amount;
      return true;
    case 6: *value = b.volume; return true;
    case 15:
      if (bar == 0) return false;
      *value = bars_[bar - 1].close;
      return true;
    default: return false;
  }
}

const double* CsvBarProvider::GetFieldColumn(int32_t fieldId, int32_t count) {
  // count is only range-checked. The column itself covers all loaded bars, including those past
  // the visible limit.
  if (count < 0 || count > Count()) return nullptr;
  return FieldColumn(fieldId);
}

const double* CsvBarProvider::FieldColumn(int32_t fieldId) const {
  for (const auto& column : columns_) {
    if (column.fieldId == fieldId) return column.cells.data();
  }
  return nullptr;
}

bool CsvBarProvider::GetScalarValue(int32_t, double*) { return false; }

// Every bar is its own anchor, and the direction is ignored.
bool CsvBarProvider::GetAnchorBar(int32_t bar, int32_t, int32_t* anchor) {
  if (anchor) *anchor = bar;
  return true;
}

bool CsvBarProvider::GetPeriod(int32_t* type, int32_t* multiplier) {
  if (type) *type = periodType_;
  if (multiplier) *multiplier = periodMult_;
  return true;
}

bool CsvBarProvider::GetBarTime(int32_t bar, int64_t* time) {
  if (!time || bar < 0 || bar >= Count()) return false;
  *time = bars_[bar].time;
  return true;
}

bool CsvBarProvider::GetBarIndexByTime(int64_t time, int32_t* bar) {
  if (!bar) return false;
  int32_t n = Count();
  auto end = bars_.begin() + n;
  // upper_bound over the visible bars finds the first bar strictly after the time. With times 100,
  // 200 and 300, a time of 250 gives index 2, so the bar is 1.
  auto it = std::upper_bound(bars_.begin(), end, time, [](int64_t t, const Bar& b) { return t < b.time; });
  // The last bar at or before the time; -1 when the time precedes every bar.
  *bar = static_cast<int32_t>(it - bars_.begin()) - 1;
  return *bar >= 0;
}

bool CsvBarProvider::GetTimeOfDate(int64_t date, int64_t* time) {
  int64_t wall = 0;
  // A yyyymmdd number becomes its midnight wall clock and then epoch seconds. A null time or an
  // invalid date fails before any conversion.
  return time && DateNumberToWallClock(date, &wall) && LocalClock::Once(wall, time);
}

}  // namespace abacor_host
