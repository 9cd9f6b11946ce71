#include "common/utc_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quandrel {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

struct Moment {
    long long sinceEpochMs;
    std::string text;
};

// Every field at its widest and narrowest, a leap day, the clock's last moment, and moments
// before the epoch, written as the format has always written them.
const std::vector<Moment> kMoments = {
    {0, "1970-01-01T00:00:00.000Z"},
    {1'769'850'902'125, "2026-01-31T09:15:02.125Z"},
    {1'709'251'199'999, "2024-02-29T23:59:59.999Z"},
    {951'782'400'007, "2000-02-29T00:00:00.007Z"},
    {1'007'135'410'090, "2001-11-30T15:50:10.090Z"},
    {9'223'372'036'854, "2262-04-11T23:47:16.854Z"},  // the clock's last millisecond
    {-1, "1970-01-01T00:00:00.-01Z"},
    {-86'400'000, "1969-12-31T00:00:00.000Z"},
};

TEST(UtcText, WritesEachMomentAsItsRecordShowsIt) {
    for (const Moment& moment : kMoments) {
        const system_clock::time_point time{milliseconds(moment.sinceEpochMs)};
        EXPECT_EQ(utcText(time), moment.text) << moment.sinceEpochMs;
    }
}

TEST(UtcText, ReadsBackTheMomentItWrote) {
    for (const Moment& moment : kMoments) {
        if (moment.sinceEpochMs < 0)
            continue;
        const system_clock::time_point time{milliseconds(moment.sinceEpochMs)};
        EXPECT_EQ(parseUtcText(utcText(time)), time) << moment.text;
    }
}

}  // namespace
}  // namespace quandrel
