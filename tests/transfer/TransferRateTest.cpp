// The rate and the time left that the transfer dialog shows.
#include <gtest/gtest.h>

#include "transfer/TransferRate.h"

using transfer::TransferRate;

TEST(TransferRate, MeasuresOverTheLastSecondsOnly)
{
    TransferRate rate;
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    rate.Add(0, 0);
    rate.Add(50, 500);
    EXPECT_EQ(rate.BytesPerSecond(), 0) << "too short a span to tell";
    // A slow start (1 KB/s for 10 s), then 10 KB/s: after 3 s at the new pace only it counts.
    for (qint64 ms = 0; ms <= 10000; ms += 500)
        rate.Add(ms, ms);
    for (qint64 ms = 10500; ms <= 13000; ms += 500)
        rate.Add(ms, 10000 + (ms - 10000) * 10);
    EXPECT_NEAR(rate.BytesPerSecond(), 10000, 1);
    EXPECT_EQ(rate.SecondsLeft(40000 + 50000), 5);
    EXPECT_EQ(rate.SecondsLeft(-1), -1) << "no total, no time left";
}

TEST(TransferRate, ANewFileStartsTheMeasureAgain)
{
    TransferRate rate;
    rate.Add(0, 0);
    rate.Add(1000, 8000);
    rate.Add(1100, 0);  // the next file
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    EXPECT_EQ(rate.SecondsLeft(100), -1);
    rate.Add(2100, 4000);
    EXPECT_NEAR(rate.BytesPerSecond(), 4000, 1);
    EXPECT_EQ(rate.SecondsLeft(4000), 0) << "nothing left";
}
