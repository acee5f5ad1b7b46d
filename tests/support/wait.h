#pragma once

#include <functional>

// Serves events until `condition` holds, for at most `milliseconds`; false when it never did.
// Use it as ASSERT_TRUE(waitFor(...)): QTest's QTRY macros report to QTest, and a GoogleTest
// test they fail still passes.
[[nodiscard]] bool waitFor(const std::function<bool()>& condition, int milliseconds = 3000);

// Serves the events already posted, and those they post in turn, for a few rounds.
void settle();
