/*
 * Implements AttemptLimiter, which maps string keys to fixed windows (start, length, count). Every
 * public method takes the one mutex; the private helpers current, live_count and forget_finished
 * expect it to be held already. A sign-in touches three keys built by the helpers below: the
 * account, the account from one address, and the address. All three are checked before any of them
 * is counted. attempt_limiter hands out the one instance the process uses.
 */
#include "core/auth/attempts.hpp"

namespace kelvane::auth {
namespace {

std::string account_key(std::string_view account) {
  return "sign-in:" + std::string(account);
}
std::string pair_key(std::string_view account, std::string_view address) {
  return "sign-in:" + std::string(account) + "@" + std::string(address);
}
// The "sign-in-ip:" prefix keeps address keys apart from account keys.
std::string address_key(std::string_view address) {
  return "sign-in-ip:" + std::string(address);
}

}  // namespace

void AttemptLimiter::forget_finished(std::int64_t now) {
  // Bounded memory: a flood of addresses or accounts cannot grow the map without end.
  if (windows_.size() <= 100000) return;
  // The sweep runs only once the map passes 100000 entries, and it drops only windows that have
  // ended.
  for (auto it = windows_.begin(); it != windows_.end();)
    it = now - it->second.start >= it->second.length ? windows_.erase(it) : std::next(it);
}

AttemptLimiter::Window& AttemptLimiter::current(const std::string& key, std::int64_t window_seconds,
                                                std::int64_t now) {
  auto& w = windows_[key];
  // A count of zero also starts a new window. When refund takes a window back to zero, the next
  // attempt opens a fresh window at `now`.
  if (w.count <= 0 || now - w.start >= w.length) w = {now, window_seconds, 0};
  return w;
}

int AttemptLimiter::live_count(const std::string& key, std::int64_t now) const {
  auto it = windows_.find(key);
  // An ended window reads as zero without being erased.
  if (it == windows_.end() || now - it->second.start >= it->second.length) return 0;
  return it->second.count;
}

bool AttemptLimiter::reserve(const std::string& key, int limit, std::int64_t window_seconds,
                             std::int64_t now) {
  std::lock_guard lock(mutex_);
  forget_finished(now);
  auto& w = current(key, window_seconds, now);
  // A refused attempt changes nothing, not even the window's start.
  if (w.count >= limit) return false;
  ++w.count;
  return true;
}

void AttemptLimiter::refund(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(key);
  // Never goes below zero. It does not check whether the window is still live.
  if (it != windows_.end() && it->second.count > 0) --it->second.count;
}

int AttemptLimiter::count(const std::string& key, std::int64_t now) const {
  std::lock_guard lock(mutex_);
  return live_count(key, now);
}

void AttemptLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  windows_.erase(key);
}

bool AttemptLimiter::reserve_sign_in(std::string_view account, std::string_view address,
                                     const SignInLimits& limits, std::int64_t now) {
  const auto a = account_key(account), p = pair_key(account, address), ip = address_key(address);
  std::lock_guard lock(mutex_);
  forget_finished(now);
  // Each check reads live counts only. For example, with per_account 10 and 10 failures on the
  // account from other addresses, an address with pair 0 is still let through, while one with pair
  // 1 is refused.
  if (live_count(ip, now) >= limits.per_address) return false;
  int pair = live_count(p, now);
  if (pair >= limits.per_account) return false;
  if (live_count(a, now) >= limits.per_account && pair > 0) return false;
  // All three keys are counted only after every check has passed, still under the same lock.
  ++current(ip, limits.window_seconds, now).count;
  ++current(p, limits.window_seconds, now).count;
  ++current(a, limits.window_seconds, now).count;
  return true;
}

void AttemptLimiter::sign_in_succeeded(std::string_view account, std::string_view address) {
  std::lock_guard lock(mutex_);
  // The pair window is dropped whole. The account and address lose only the one count this attempt
  // reserved.
  windows_.erase(pair_key(account, address));
  for (const auto& key : {account_key(account), address_key(address)}) {
    auto it = windows_.find(key);
    if (it != windows_.end() && it->second.count > 0) --it->second.count;
  }
}

AttemptLimiter& attempt_limiter() {
  // A function-local static gives one shared instance, built on first call.
  static AttemptLimiter limiter;
  return limiter;
}

}  // namespace kelvane::auth
