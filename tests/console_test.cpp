/*
 * Checks that a freshly started headless console is blank, light grey on black, with the cursor at
 * 1,1.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/headless.h"

using headless::AttrAt;
using headless::CharAt;

TEST(Console, StartsBlankInLightGrey) {
  headless::Start();
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}
