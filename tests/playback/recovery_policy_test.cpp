/*
 * Exercises the reload budget directly, with times in seconds passed in by hand instead of a
 * clock. A request marks a reload as owed, and consume grants it if the wallpaper is on screen and
 * the window still has room. The tests follow the owed flag, the attempts and the start of the
 * window through grants, refusals and a reset.
 */
#include "playback/recovery_policy.h"

#include <gtest/gtest.h>

using vesko::RecoveryPolicy;

TEST(RecoveryBudget, ThreeReloadsPerWindowAnchoredAtTheFirst)
{
    struct Step {
        bool request; // request at `now` before consuming
        double now;
        bool granted;
        double began;
        std::int64_t attempts;
        bool pending;
    };
    const Step steps[] = {
        { true, 1000, true, 1000, 1, false }, { true, 1100, true, 1000, 2, false },
        { true, 1200, true, 1000, 3, false },
        { true, 1300, false, 1000, 3, true }, // the fourth waits, still owed
        { false, 1600, false, 1000, 3, true }, // exactly 600 s is not more than 600 s
        { false, 1601, true, 1601, 1, false }, // a new window
    };
    // One policy lives through all the steps, so each row builds on those before it and their
    // order matters.
    RecoveryPolicy policy;
    for (const Step& step : steps) {
        if (step.request) {
            EXPECT_TRUE(policy.request(step.now));
        }
        EXPECT_EQ(policy.consume(true, step.now), step.granted) << "at " << step.now;
        EXPECT_EQ(policy.windowBegan(), step.began) << "at " << step.now;
        EXPECT_EQ(policy.attempts, step.attempts) << "at " << step.now;
        EXPECT_EQ(policy.pending, step.pending) << "at " << step.now;
    }
}

TEST(RecoveryBudget, RequestsAreAFlagNotACount)
{
    RecoveryPolicy policy;
    policy.request(10);
    policy.request(11);
    EXPECT_TRUE(policy.consume(true, 12));
    EXPECT_FALSE(policy.consume(true, 13));
    // The second request found the first still owed, so the two cost a single attempt.
    EXPECT_EQ(policy.attempts, 1);
}

TEST(RecoveryBudget, NothingIsGrantedWhileHiddenOrNotOwed)
{
    RecoveryPolicy policy;
    EXPECT_FALSE(policy.consume(true, 5000)); // nothing owed: no window begins
    EXPECT_EQ(policy.windowBegan(), 0.0);
    EXPECT_EQ(policy.attempts, 0);

    policy.request(5000);
    EXPECT_FALSE(policy.consume(false, 5001)); // not on screen: still owed
    EXPECT_TRUE(policy.pending);
    // A refusal while hidden neither opens a window nor spends an attempt, so time off screen does
    // not eat into the budget.
    EXPECT_EQ(policy.windowBegan(), 0.0);
    EXPECT_TRUE(policy.consume(true, 5002));
}

TEST(RecoveryBudget, ResetRestoresTheWholeBudget)
{
    RecoveryPolicy policy;
    // The first three are granted and the fourth is left owed.
    for (double t : { 1000.0, 1001.0, 1002.0, 1003.0 }) {
        policy.request(t);
        policy.consume(true, t);
    }
    ASSERT_TRUE(policy.pending);
    policy.reset();
    EXPECT_FALSE(policy.pending);
    EXPECT_EQ(policy.windowBegan(), 0.0);
    // These times lie within 600 s of the first grant at 1000, so without the reset all three
    // would be refused.
    for (double t : { 1004.0, 1005.0, 1006.0 }) {
        policy.request(t);
        EXPECT_TRUE(policy.consume(true, t)) << "at " << t;
    }
}
