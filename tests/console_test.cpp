/*
 * Checks that con::atof reads "98.9" as the matching double.
 */
#include <gtest/gtest.h>
#include "toolkit/console/console.h"
TEST(Number, ReadsDecimal) {
    EXPECT_DOUBLE_EQ(con::atof("98.9"), 98.9);
}
