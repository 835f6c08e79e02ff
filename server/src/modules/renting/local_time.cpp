/*
 * Converts between UTC seconds and the company's wall clock, which this code fixes at UTC+1, or
 * UTC+2 between 01:00 UTC on the last Sundays of March and October. Date arithmetic works on day
 * counts since 1970-01-01, and last_sunday_0100 builds both change instants from those counts for
 * the instant's year. utc_offset_at is the one rule the others rely on: to_local adds it,
 * from_local tests the summer reading against it, and parse_instant hands zoneless text to
 * from_local. The parsers check text strictly and return nullopt rather than clamping.
 */
#include "local_time.hpp"

#include <cctype>
#include <cstdio>

namespace kelvane::renting {
namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Treats January and February as months 13 and 14 of the previous year, so leap days fall at the
  // end of the counted year. Within a 400-year era the day count repeats exactly (146097 days).
  // Worked example: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306 and doe=135080, so
  // 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The final constant moves the count from the era origin to 1970-01-01, so negative results are
  // days before the epoch.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t y;
  unsigned m, d;
};

Civil civil_from_days(std::int64_t z) {
  z += 719468;
  // Floors the era for negative day counts; plain division would round toward zero and give a
  // wrong year for dates before the era origin.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the March-first shift: months 1 and 2 belong to the next civil year, so one is added to
  // y.
  return {y + (m <= 2), m, d};
}

// 01:00 UTC of the last Sunday of the month.
std::int64_t last_sunday_0100(std::int64_t year, unsigned month) {
  const std::int64_t first_next =
      month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
  // The day before the 1st of the next month is the month's last day; December rolls into January
  // of year+1.
  std::int64_t last = first_next - 1;
  // 1970-01-01 was a Thursday: weekday 0 = Sunday is (days + 4) mod 7.
  const std::int64_t wd = ((last + 4) % 7 + 7) % 7;
  // Steps back by the weekday to reach Sunday. If the last day is a Tuesday, wd=2 and it moves
  // back two days. A last day that is already a Sunday stays.
  last -= wd;
  return last * kDay + 3600;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Checks the bounds first, so callers can test positions past the end of shorter text without
  // reading out of range.
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Does no checking of its own; each call here follows a digits() check on the same span.
int num(std::string_view s, std::size_t pos, std::size_t n) {
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

std::int64_t utc_offset_at(std::int64_t utc) {
  // Floor division, so an instant one second before 1970 falls on day -1 and not day 0.
  const std::int64_t days = utc >= 0 ? utc / kDay : (utc - kDay + 1) / kDay;
  const auto year = civil_from_days(days).y;
  // Summer is the half-open window [March change, October change). Its year is taken from the UTC
  // date, which is enough because both changes fall well inside the year.
  const bool summer = utc >= last_sunday_0100(year, 3) && utc < last_sunday_0100(year, 10);
  return summer ? 7200 : 3600;
}

std::int64_t to_local(std::int64_t utc) {
  return utc + utc_offset_at(utc);
}

std::int64_t from_local(std::int64_t local) {
  // The summer reading wins when it is consistent (first occurrence of a repeated hour).
  const std::int64_t summer = local - 7200;
  // Worked example on the spring change day: local 02:30 gives a summer candidate of 00:30 UTC,
  // which is before 01:00 UTC. That fails, so the result is 01:30 UTC (03:30 CEST). On the autumn
  // day the same 02:30 gives 00:30 UTC, which is still summer, so that first reading is kept.
  if (utc_offset_at(summer) == 7200) return summer;
  return local - 3600;
}

std::optional<std::int64_t> parse_date(std::string_view s) {
  if (s.size() != 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' ||
      !digits(s, 8, 2))
    return std::nullopt;
  const int y = num(s, 0, 4);
  const unsigned m = static_cast<unsigned>(num(s, 5, 2));
  const unsigned d = static_cast<unsigned>(num(s, 8, 2));
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  const auto days = days_from_civil(y, m, d);
  const auto back = civil_from_days(days);
  // Rejects days the month lacks by a round trip: an overflowing day moves into the next month, so
  // the month or day read back differs.
  if (back.m != m || back.d != d) return std::nullopt;  // 2026-02-30
  return days;
}

std::optional<int> parse_hhmm(std::string_view s) {
  if ((s.size() != 5 && s.size() != 8) || !digits(s, 0, 2) || s[2] != ':' || !digits(s, 3, 2))
    return std::nullopt;
  // Seconds are checked for range but then dropped: "08:30:15" gives 510.
  if (s.size() == 8 && (s[5] != ':' || !digits(s, 6, 2) || num(s, 6, 2) > 59)) return std::nullopt;
  const int h = num(s, 0, 2);
  const int m = num(s, 3, 2);
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

std::string format_hhmm(int minutes) {
  char buf[8];
  // The hour is taken modulo 100 so the text always fits the buffer. 1439 minutes formats as
  // "23:59".
  std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 100, minutes % 60);
  return buf;
}

std::string format_date(std::int64_t days) {
  const auto c = civil_from_days(days);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(c.y), c.m, c.d);
  return buf;
}

std::optional<std::int64_t> parse_instant(std::string_view s) {
  // Requires at least "YYYY-MM-DDTHH:MM", with either a T or a space as the separator. The size
  // check also makes reading s[10] safe.
  if (s.size() < 16 || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
  const auto day = parse_date(s.substr(0, 10));
  if (!day || !digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2)) return std::nullopt;
  const int h = num(s, 11, 2), mi = num(s, 14, 2);
  if (h > 23 || mi > 59) return std::nullopt;
  std::size_t pos = 16;
  int sec = 0;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2)) return std::nullopt;
    sec = num(s, pos + 1, 2);
    if (sec > 59) return std::nullopt;
    pos += 3;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      const auto start = pos;
      while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
      // Allows a fraction of 1 to 9 digits after the seconds and ignores it, so the instant is
      // truncated to whole seconds.
      if (pos == start || pos - start > 9) return std::nullopt;
    }
  }
  const std::int64_t wall = *day * kDay + h * 3600 + mi * 60 + sec;
  // Here `wall` counts local clock seconds as if they were UTC, so text without a zone goes
  // through from_local. "Z" takes it as UTC, and an explicit offset is subtracted:
  // "2026-05-01T08:00:00+02:00" gives 06:00 UTC.
  if (pos == s.size()) return from_local(wall);
  if (s[pos] == 'Z' && pos + 1 == s.size()) return wall;
  if ((s[pos] == '+' || s[pos] == '-') && s.size() == pos + 6 && digits(s, pos + 1, 2) &&
      s[pos + 3] == ':' && digits(s, pos + 4, 2)) {
    const int off = num(s, pos + 1, 2) * 3600 + num(s, pos + 4, 2) * 60;
    // Limits the offset's size to 14 hours; a "-" offset is added back, so the result still lands
    // in UTC.
    if (off > 14 * 3600) return std::nullopt;
    return s[pos] == '+' ? wall - off : wall + off;
  }
  return std::nullopt;
}

}  // namespace kelvane::renting
