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

namespace {

class TemplateCopy : public pgtest::DbTest {};

// A copy does not take the database's own owner and rights from its template; the harness gives
// them as db/roles.sql gave them to the template.
TEST_F(TemplateCopy, HasTheDatabaseOwnerAndRightsOfTheTemplate) {
    const std::string rights =
        "SELECT datdba::regrole::text || ' ' || datacl::text FROM pg_database WHERE datname = $1";
    const std::string ofTemplate = db().admin().scalar(rights, {pgtest::templateName()});
    // the sign-in role and the accounts' group connect, nobody else
    const std::string prefix = pgtest::server().user.substr(0, pgtest::server().user.size() - 7);
    EXPECT_EQ(ofTemplate, "vestrel_admin {vestrel_admin=CTc/vestrel_admin," + prefix +
                              "_signin=c/vestrel_admin," + prefix + "_clerk=c/vestrel_admin}");
    EXPECT_EQ(db().admin().scalar(rights, {db().name()}), ofTemplate);
}

} // namespace
