#include "RollbackTest.h"

namespace vdtest {
namespace {

// The start-up's update check: the lowest published version above the installed one.
const char* const kUpdateCheck =
    "SELECT update_ver FROM ops_update WHERE update_ver > $1 order by update_ver asc limit 1";

class VersionOrder : public RollbackTest {
public:
    static void SetUpTestSuite() {
        RollbackTest::SetUpTestSuite();
        // published by the administrator out of order, several of them out of order as plain
        // text
        db().admin().exec("INSERT INTO ops_update (update_ver) VALUES "
                          "('1.10'), ('2.0'), ('1.9'), ('10.0'), ('1.2.1'), ('1.2'), ('0.9')");
    }
};

TEST_F(VersionOrder, VersionsSortAsVersions) {
    EXPECT_EQ(db().rows("SELECT update_ver FROM ops_update ORDER BY update_ver"),
              (Rows{{"0.9"}, {"1.2"}, {"1.2.1"}, {"1.9"}, {"1.10"}, {"2.0"}, {"10.0"}}));
}

TEST_F(VersionOrder, UpdateCheckFindsTheLowestVersionAboveTheInstalledOne) {
    struct Case {
        const char* installed;
        const char* next; // "" when nothing newer is published
    };
    const Case cases[] = {
        {"0.1", "0.9"},  {"1.1", "1.2"},    {"1.2", "1.2.1"}, {"1.2.1", "1.9"},
        {"1.9", "1.10"}, {"1.9.9", "1.10"}, {"1.10", "2.0"},  {"1.11", "2.0"},
        {"2.0", "10.0"}, {"9.10", "10.0"},  {"10.0", ""},     {"10.0.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installed);
        const Rows rows = db().rows(kUpdateCheck, {c.installed});
        if (*c.next == '\0')
            EXPECT_TRUE(rows.empty());
        else
            EXPECT_EQ(rows, (Rows{{c.next}}));
    }
}

} // namespace
} // namespace vdtest
