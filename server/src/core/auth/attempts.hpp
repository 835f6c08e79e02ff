// Attempt counting for passwords and codes. An attempt is counted before it is
// evaluated (a reservation), under one lock, so parallel attempts cannot all
// pass a "not yet at the limit" check together; an attempt that succeeds is
// given back. Windows are fixed: they start with the first attempt.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvane::auth {

class AttemptLimiter {
 public:
  // Counts an attempt on `key` unless it already holds `limit` in its window;
  // false (nothing counted) when it does.
  bool reserve(const std::string& key, int limit, std::int64_t window_seconds, std::int64_t now);
  // Gives back one counted attempt of `key` (it succeeded).
  void refund(const std::string& key);
  int count(const std::string& key, std::int64_t now) const;
  void clear(const std::string& key);

  // Sign-in: a wrong password counts against the account, against the account
  // from this client address, and against the address. Once the account has
  // `per_account` failures, only addresses that have not failed on it in the
  // window are still heard, so a stranger cannot lock the owner out; the
  // address limit bounds guessing across accounts. Counts the attempt and
  // answers true when it may be evaluated.
  struct SignInLimits {
    int per_account = 10;
    int per_address = 30;
    std::int64_t window_seconds = 15 * 60;
  };
  bool reserve_sign_in(std::string_view account, std::string_view address,
                       const SignInLimits& limits, std::int64_t now);
  // The password was right: the attempt does not count, and this address's
  // failures on the account are forgotten. The account's other failures stay
  // until their window ends.
  void sign_in_succeeded(std::string_view account, std::string_view address);

 private:
  struct Window {
    std::int64_t start = 0;
    std::int64_t length = 0;
    int count = 0;
  };
  Window& current(const std::string& key, std::int64_t window_seconds, std::int64_t now);
  int live_count(const std::string& key, std::int64_t now) const;
  void forget_finished(std::int64_t now);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

// The server's counters (one process, one set of limits).
AttemptLimiter& attempt_limiter();

}  // namespace kelvane::auth
