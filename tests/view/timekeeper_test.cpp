/*
 * Tests TimeKeeper's frame delta and sleep budget with its clock replaced by fakeNow through
 * setClock, so time moves only when a test adds to it. TimeKeeper's state is static; TearDown
 * clears the clock hook so the last test reads the real steady clock. The frame budget is a second
 * in whole microseconds divided by the frame rate, so 60 frames give 16666.
 */
#include "view/timekeeper.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts an hour in, an arbitrary nonzero point.
TimeKeeper::Clock::time_point fakeNow{std::chrono::hours(1)};
TimeKeeper::Clock::time_point readFakeClock() {
    return fakeNow;
}

class TimeKeeperTest : public testing::Test {
protected:
    void SetUp() override { TimeKeeper::setClock(&readFakeClock); }
    void TearDown() override { TimeKeeper::setClock(nullptr); }
};

TEST_F(TimeKeeperTest, DeltaIsTheTimeSinceTheStart) {
    TimeKeeper::start(60);
    fakeNow += 10000us;
    TimeKeeper::startFrame();
    EXPECT_FLOAT_EQ(TimeKeeper::getDelta(), 0.01f);
    fakeNow += 16666us;
    TimeKeeper::startFrame();
    EXPECT_FLOAT_EQ(TimeKeeper::getDelta(), 0.016666f);
}

TEST_F(TimeKeeperTest, BudgetDropsTheFraction) {
    TimeKeeper::start(60);
    // 1000000 / 60 = 16666.67 is truncated to 16666.
    EXPECT_EQ(TimeKeeper::getSleepTime(), 16666);
    TimeKeeper::start(1);
    EXPECT_EQ(TimeKeeper::getSleepTime(), 1000000);
}

TEST_F(TimeKeeperTest, SleepFillsTheFrameAndIsNeverNegative) {
    TimeKeeper::start(60);
    TimeKeeper::startFrame();
    fakeNow += 5000us;
    // 5000 of the 16666 used leaves 11666. After a further 15000, 20000 have passed, and the
    // answer stays 0 instead of going negative.
    EXPECT_EQ(TimeKeeper::getSleepTime(), 16666 - 5000);
    fakeNow += 15000us;
    EXPECT_EQ(TimeKeeper::getSleepTime(), 0);
}

TEST_F(TimeKeeperTest, TimeBelowOneMicrosecondCountsAsNothing) {
    TimeKeeper::start(60);
    // 999 ns truncate to 0 microseconds, and two such steps still count as nothing.
    fakeNow += 999ns;
    TimeKeeper::startFrame();
    EXPECT_EQ(TimeKeeper::getDelta(), 0.0f);
    fakeNow += 999ns;
    EXPECT_EQ(TimeKeeper::getSleepTime(), 16666);
}

TEST_F(TimeKeeperTest, StartResetsTheFrameStart) {
    TimeKeeper::start(60);
    fakeNow += 5s;  // time at the prompt
    // A second start moves the frame start past the 5 s, so the delta covers only the 2 ms after
    // it.
    TimeKeeper::start(60);
    fakeNow += 2000us;
    TimeKeeper::startFrame();
    EXPECT_FLOAT_EQ(TimeKeeper::getDelta(), 0.002f);
}

TEST(TimeKeeperSteadyClock, MeasuresRealTime) {
    TimeKeeper::start(60);
    std::this_thread::sleep_for(2ms);
    TimeKeeper::startFrame();
    EXPECT_GE(TimeKeeper::getDelta(), 0.002f);
    EXPECT_LE(TimeKeeper::getSleepTime(), 16666);
}

}  // namespace
