#pragma once

#include <QAbstractItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace pgtest {

// Clicks, with the mouse, the row of `grid` whose first column reads `name`; fails the test when
// the grid is unbound or no row reads so.
inline void clickRow(QTableView* grid, const QString& name) {
    const QAbstractItemModel* m = grid->model();
    ASSERT_NE(m, nullptr) << "the list is not bound";
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->index(r, 0).data().toString() == name) {
            const QRect cell = grid->visualRect(m->index(r, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    }
    FAIL() << name.toStdString() << " is not listed";
}

} // namespace pgtest
