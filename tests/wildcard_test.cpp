// Wildcard matching of work-file names: "*", "?", letters without regard to case, and
// characters counted as the UTF-16 units of the name.
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, MatchesUtf16UnitsWithoutRegardToCase) {
    const std::string e = "\xc3\xa9";                // U+00E9: one unit, two bytes
    const std::string lone = "\xed\xa0\x80";         // a lone surrogate: one unit, three bytes
    const std::string emoji = "\xf0\x9f\x98\x80";    // U+1F600: two units, four bytes
    struct Case {
        const char* what;
        std::string pattern, name;
        bool match;
    } cases[] = {
        {"literal, other case", "Dgn_Nm@$*", "dgn_nm@$12", true},
        {"star takes nothing", "Dgn_Nm@$*", "Dgn_Nm@$", true},
        {"star backtracks", "a*b*c", "aXbYbZc", true},
        {"no match", "a*b", "aXc", false},
        {"letters only fold A to Z", "\xc3\x89", e, false},
        {"? is one unit of two bytes", "x?y", "x" + e + "y", true},
        {"? is one unit of three bytes", "x?y", "x" + lone + "y", true},
        {"a pair is two units", "x??y", "x" + emoji + "y", true},
        {"one ? is half a pair", "x?y", "x" + emoji + "y", false},
        {"six units", "#??????@", "#00002" + e + "@", true},
        {"five units are not six", "#??????@", "#0001" + e + "@", false},
        {"a non-ASCII pattern character", "caf" + e, "CAF" + e, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match);
    }
}

}  // namespace
