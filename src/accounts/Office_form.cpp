#include "accounts/Office_form.h"

#include "data/DataConn.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace OfficeAccounts {

QList<Row> list() {
    SqlQuery* q = DataCon->TempQuery6;
    q->exec(QStringLiteral(
        "SELECT o.off_name, coalesce(nullif(trim(concat(u.end_fname, ' ', u.end_lname)), ''), "
        "u.usernames) as name, u.designation, "
        "(u.status_up = 1 AND EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = u.pid "
        "AND a.client_port IS NOT DISTINCT FROM u.client_port "
        "AND a.application_name ILIKE 'VestrelDesk'))::text as live, "
        "coalesce(u.workstation, '') as workstation, "
        "coalesce(to_char(u.login_at, 'MM/DD/YYYY HH24:MI'), '') as since "
        "FROM end_user u JOIN offices o ON o.officeid = u.officeid "
        "ORDER BY u.officeid, name"));
    QList<Row> out;
    for (q->first(); !q->eof(); q->next())
        out.append({q->fieldAsString(QStringLiteral("off_name")),
                    q->fieldAsString(QStringLiteral("name")),
                    q->fieldAsString(QStringLiteral("designation")),
                    q->fieldAsString(QStringLiteral("live")) == QLatin1String("true"),
                    q->fieldAsString(QStringLiteral("workstation")),
                    q->fieldAsString(QStringLiteral("since"))});
    q->close();
    return out;
}

} // namespace OfficeAccounts

TOffice_forms::TOffice_forms(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Office_forms"));
    setWindowTitle(QStringLiteral("Offices and accounts"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 460);
    sDBGrid1 = new QTableWidget(this);
    sDBGrid1->setObjectName(QStringLiteral("sDBGrid1"));
    sDBGrid1->setColumnCount(6);
    sDBGrid1->setHorizontalHeaderLabels(
        {"Office", "Name", "Designation", "Logged in", "Workstation", "Since"});
    sDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sDBGrid1->verticalHeader()->hide();
    sDBGrid1->setTabKeyNavigation(false);
    sDBGrid1->horizontalHeader()->setStretchLastSection(true);
    auto* sButton1 = new QPushButton(QStringLiteral("Refresh"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    connect(sButton1, &QPushButton::clicked, this, &TOffice_forms::refresh);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sDBGrid1, 1);
    layout->addWidget(sButton1, 0, Qt::AlignRight);
    refresh();
}

void TOffice_forms::refresh() {
    const QList<OfficeAccounts::Row> rows = OfficeAccounts::list();
    sDBGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const OfficeAccounts::Row& a = rows[r];
        // Where and since when only for a live session: a past one is history, not a holder.
        const QStringList cells{a.office,
                                a.name,
                                a.designation,
                                a.loggedIn ? QStringLiteral("Yes") : QStringLiteral("No"),
                                a.loggedIn ? a.workstation : QString(),
                                a.loggedIn ? a.since : QString()};
        for (int c = 0; c < cells.size(); ++c)
            sDBGrid1->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    sDBGrid1->resizeColumnsToContents();
}

void ShowOffice_forms(QWidget* owner) {
    auto* w = new TOffice_forms(owner);
    w->exec();
}
