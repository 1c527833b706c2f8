#include "ui/screen_facts.h"

#include "data/data_module.h"

#include <gtest/gtest.h>

// The tests run on Qt's offscreen screen, which has a size, under a style with scroll bars.
TEST(ScreenFacts, FilledFromTheScreenAndTheStyle) {
    EXPECT_GT(GetScreenWidth(), 0);
    EXPECT_GT(GetScreenHeight(), 0);
    TAPPinformation info;
    FillScreenFacts(info);
    EXPECT_EQ(info.ScreenWidth, GetScreenWidth());
    EXPECT_EQ(info.ScreenHeight, GetScreenHeight());
    EXPECT_GT(info.VerScrollBarWidth, 0);
    EXPECT_EQ(info.HorScrollBarWidth, info.VerScrollBarWidth);
}
