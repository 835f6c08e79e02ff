#pragma once
// The company's wall clock. Instants are stored as UTC seconds; internal usages and
// calendar ranges are given as local dates and HH:MM times, and daily billing counts
// wall-clock days. Workshops keep Polish time (CET, CEST from the last Sunday of March
// to the last Sunday of October, switching at 01:00 UTC).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::renting {

// Offset of local time from UTC at the instant, in seconds (3600 or 7200).
std::int64_t utc_offset_at(std::int64_t utc);
// Local wall-clock seconds (as if the local clock were UTC) of an instant.
std::int64_t to_local(std::int64_t utc);
// The instant of a local wall-clock time. A time skipped by the spring change is read
// with the winter offset (02:30 becomes 03:30 CEST); a repeated autumn hour takes its
// first occurrence.
std::int64_t from_local(std::int64_t local);

// "2026-05-01" → days since the epoch; nullopt for anything else.
std::optional<std::int64_t> parse_date(std::string_view text);
// "08:00" or "08:00:00" → minutes after midnight (0…1439); nullopt otherwise.
std::optional<int> parse_hhmm(std::string_view text);
std::string format_hhmm(int minutes);
std::string format_date(std::int64_t days);

// An ISO date-time with "Z" or an offset ("2026-05-01T08:00:00+02:00"), or without a
// zone (read as company local time); nullopt when invalid.
std::optional<std::int64_t> parse_instant(std::string_view text);

}  // namespace kelvane::renting
