#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/auth/attempts.hpp"

using kelvane::auth::AttemptLimiter;

TEST(AttemptLimiter, ParallelReservationsStopAtTheLimit) {
  AttemptLimiter limiter;
  std::atomic<int> granted = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 40; ++i)
    threads.emplace_back([&] { granted += limiter.reserve("k", 10, 900, 1000) ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(granted, 10);
  limiter.refund("k");  // a success gives its count back
  EXPECT_TRUE(limiter.reserve("k", 10, 900, 1000));
  EXPECT_FALSE(limiter.reserve("k", 10, 900, 1000));
  EXPECT_TRUE(limiter.reserve("k", 10, 900, 1900));  // a new window
}

TEST(AttemptLimiter, AStrangerCannotLockTheOwnerOut) {
  AttemptLimiter limiter;
  const AttemptLimiter::SignInLimits limits{3, 5, 900};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.reserve_sign_in("owner", "stranger", limits, 0));
  EXPECT_FALSE(limiter.reserve_sign_in("owner", "stranger", limits, 1));
  // The account is over its limit; an address that has not failed on it is heard once.
  EXPECT_TRUE(limiter.reserve_sign_in("owner", "home", limits, 2));
  limiter.sign_in_succeeded("owner", "home");
  EXPECT_TRUE(limiter.reserve_sign_in("owner", "home", limits, 3));  // and again after success
  EXPECT_TRUE(limiter.reserve_sign_in("owner", "cafe", limits, 4));  // failed: now locked there
  EXPECT_FALSE(limiter.reserve_sign_in("owner", "cafe", limits, 5));
  // The address limit spans accounts.
  EXPECT_TRUE(limiter.reserve_sign_in("a", "stranger", limits, 6));
  EXPECT_TRUE(limiter.reserve_sign_in("b", "stranger", limits, 6));
  EXPECT_FALSE(limiter.reserve_sign_in("c", "stranger", limits, 6));
  // Everything ends with the window.
  EXPECT_TRUE(limiter.reserve_sign_in("owner", "stranger", limits, 1000));
}
