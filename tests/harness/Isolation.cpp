#include "support/PgTestEnv.h"

#include <string>

namespace {

// Database of the writing group, remembered for the reading group that runs after it.
std::string g_writerDatabase;

class IsolationWriter : public pgtest::DbTest {};
class IsolationReader : public pgtest::DbTest {};

TEST_F(IsolationWriter, WritesAMarkerRow) {
    db().admin().exec("INSERT INTO offices (officeid, off_name) VALUES (901, 'isolation marker')");
    ASSERT_EQ(db().scalar("SELECT count(*) FROM offices WHERE officeid = 901"), "1");
    g_writerDatabase = db().name();
}

// Groups run in the order they are declared, so this one follows the writer.
TEST_F(IsolationReader, DoesNotSeeTheOtherGroupsRow) {
    if (g_writerDatabase.empty())
        GTEST_SKIP() << "IsolationWriter did not run before this group";
    EXPECT_NE(db().name(), g_writerDatabase);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM offices WHERE officeid = 901"), "0");
}

} // namespace
