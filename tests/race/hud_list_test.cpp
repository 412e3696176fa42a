// The display's own number writing gives the text the C library's formatting gave.
#include "race/hud_list.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

TEST(HudNumbers, NumbersAndTimesReadAsTheFormattedText)
{
    // The values lie on both sides of the points where a digit, a second or a minute is added.
    // INT64_MIN is there because its magnitude does not fit in int64_t.
    const int64_t values[] = {0,        1,         9,          10,         99,
                              100,      999,       1000,       59999,      60000,
                              600000,   5999999,   6000000,    4294967295, INT64_MAX,
                              -1,       -10,       -60001,     INT64_MIN};
    for (int64_t v : values)
    {
        char mine[48], theirs[48];
        char* end = PutHudSigned(mine, v);
        snprintf(theirs, sizeof theirs, "%" PRId64, v);
        EXPECT_STREQ(mine, theirs);
        // The returned pointer must stand on the terminator, so that a caller can go on writing
        // from there.
        EXPECT_EQ(end, mine + strlen(mine));
        if (v < 0)
        {
            // The two writers below take unsigned values; a negative one would turn into a huge
            // number.
            continue;
        }
        for (int digits : {1, 2, 3})
        {
            end = PutHudNumber(mine, static_cast<uint64_t>(v), digits);
            snprintf(theirs, sizeof theirs, "%0*" PRIu64, digits, static_cast<uint64_t>(v));
            EXPECT_STREQ(mine, theirs) << digits;
            EXPECT_EQ(end, mine + strlen(mine));
        }
        // Minutes don't roll over into hours: 5999999 gives 99:59:999 and 6000000 gives
        // 100:00:000.
        const uint64_t ms = static_cast<uint64_t>(v);
        end = PutHudTime(mine, ms);
        snprintf(theirs, sizeof theirs, "%02" PRIu64 ":%02" PRIu64 ":%03" PRIu64, ms / 60000,
                 ms / 1000 % 60, ms % 1000);
        EXPECT_STREQ(mine, theirs);
        EXPECT_EQ(end, mine + strlen(mine));
    }
}
