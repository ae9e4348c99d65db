#include "AccountsFixture.h"

#include "accounts/Office_form.h"
#include "data/DataConn.h"

#include <QTableWidget>

namespace {

class OfficeAccountsWindow : public AccountsTest {};

// An account is logged in while its recorded session is alive on the server; only then are its
// workstation and login time shown.
TEST_F(OfficeAccountsWindow, ListsEveryAccountWithWhereItIsLoggedIn) {
    const std::string live = addAccount("rosa@office.ph", "x", 5, "1", "Rosa", "Lim");
    const std::string gone = addAccount("ben@office.ph", "x", 1, "", "Ben", "Cruz");
    addAccount("new@office.ph", "x", 2, "", "", "");
    db().admin().exec("UPDATE end_user SET designation = 'Accountant', status_up = 1, "
                      "pid = a.pid, client_port = a.client_port, workstation = 'CENTRAL-PC1', "
                      "login_at = '2026-03-02 08:05' FROM pg_stat_activity a WHERE a.pid = " +
                      std::to_string(DataCon->UniConnection1().backendPid()) +
                      " AND end_userid = " + live +
                      ";"
                      "UPDATE end_user SET status_up = 1, pid = 1, workstation = 'OLD-PC', "
                      "login_at = now() WHERE end_userid = " +
                      gone);
    TOffice_forms w;
    QStringList rows;
    for (int r = 0; r < w.sDBGrid1->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < w.sDBGrid1->columnCount(); ++c)
            cells << w.sDBGrid1->item(r, c)->text();
        rows << cells.join('|');
    }
    EXPECT_EQ(rows,
              (QStringList{"Treasury Office|Ben Cruz||No||", "Market Office|new@office.ph||No||",
                           "Central Accounting Office|Rosa Lim|Accountant|Yes|CENTRAL-PC1|"
                           "03/02/2026 08:05"}));
}

} // namespace
