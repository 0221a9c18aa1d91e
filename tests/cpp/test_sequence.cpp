#include <Korvanix.h>
#include <gtest/gtest.h>

TEST(Sequence, PacksTextLowPositionFirst) {
    const Sequence s("ACGT");
    EXPECT_EQ(s.value(), 3696u);
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s.asString(), "ACGT");
}
