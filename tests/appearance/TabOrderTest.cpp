#include "AppearanceFixture.h"

#include "accounts/Login_form.h"
#include "accounts/Office_form.h"
#include "accounts/Signup_form.h"
#include "appearance/PopupScalings.h"
#include "encoding/Collections_Frame.h"
#include "encoding/History_form.h"
#include "encoding/MonthClose_form.h"
#include "encoding/MonthlyColl_form.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "library/Expenses_form.h"
#include "library/Operate_catForm.h"
#include "reports/Report_Frame.h"

#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace looktest {
namespace {

// A control the Tab key should stop at: shown, enabled, taking focus by Tab, of this window, and
// not handing its focus on to another control.
bool isTabStop(const QWidget* w, const QWidget* window) {
    return w->window() == window && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr;
}

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Reading order of a layout. Two controls are compared through their outermost containers that
// differ, under the closest container holding both (so a panel is read as one block before the
// panel to its right or below it). Two boxes are on one row when they overlap vertically by at
// least half the lower one's height: then the left one reads first (by centre); otherwise the
// upper one (by centre).
bool readsBefore(const QWidget* a, const QWidget* b) {
    QList<const QWidget*> aChain;
    for (const QWidget* w = a; w != nullptr; w = w->parentWidget())
        aChain.prepend(w);
    QList<const QWidget*> bChain;
    for (const QWidget* w = b; w != nullptr; w = w->parentWidget())
        bChain.prepend(w);
    qsizetype i = 0;
    while (i < aChain.size() && i < bChain.size() && aChain[i] == bChain[i])
        ++i;
    if (i == aChain.size() || i == bChain.size())
        return i == aChain.size(); // a container reads before what it holds
    const QRect ra = aChain[i]->geometry();
    const QRect rb = bChain[i]->geometry();
    const int overlap = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top()) + 1;
    if (2 * overlap >= std::min(ra.height(), rb.height()))
        return ra.center().x() < rb.center().x();
    return ra.center().y() < rb.center().y();
}

struct Walk {
    QStringList expected; // every tab stop, in reading order
    QStringList visited;  // what Tab visits from the first one until it comes round again
};

// Focuses the first control in reading order and presses Tab until the focus comes back to it.
Walk walkTabOrder(QWidget* window) {
    QList<QWidget*> stops;
    if (isTabStop(window, window))
        stops << window;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (isTabStop(w, window))
            stops << w;
    }
    std::stable_sort(stops.begin(), stops.end(), readsBefore);
    Walk walk;
    for (const QWidget* w : stops)
        walk.expected << nameOf(w);
    if (stops.isEmpty())
        return walk;

    QWidget* first = stops.front();
    first->setFocus(Qt::TabFocusReason);
    QWidget* at = QApplication::focusWidget();
    for (int step = 0; step <= 2 * stops.size() && at != nullptr; ++step) {
        // an inner part of a control (a combo box's edit) counts as the control
        QWidget* stop = at;
        while (stop != nullptr && !stops.contains(stop))
            stop = stop->parentWidget();
        walk.visited << (stop != nullptr ? nameOf(stop)
                                         : QStringLiteral("<outside: %1>").arg(nameOf(at)));
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == first)
            break;
    }
    return walk;
}

struct Window {
    const char* name;
    std::function<QWidget*()> open; // makes and shows the window
};

class TabOrder : public AppearanceTest {};

TEST_F(TabOrder, TabVisitsEveryControlOfEveryWindowInReadingOrder) {
    const auto frame = [](auto* made) {
        made->resize(1000, 600);
        made->show();
        return static_cast<QWidget*>(made);
    };
    const auto dialog = [](QWidget* made) {
        made->show();
        return made;
    };
    const Window windows[] = {
        {"login", [&] { return dialog(new TLogin_forms(*DataCon)); }},
        {"sign-up", [&] { return dialog(new TSignup_forms(*DataCon)); }},
        {"office choice", [&] { return dialog(new TOffice_forms(*DataCon)); }},
        {"main window",
         [&] {
             form->show();
             return static_cast<QWidget*>(form.get());
         }},
        {"collections, office 5", [&] { return frame(new TCollections_Frames(*DataCon)); }},
        {"collections, office 4 choosing a day",
         [&] {
             logIn("41", "4");
             auto* made = new TCollections_Frames(*DataCon);
             logIn("51", "5");
             made->sComboBox1->setCurrentIndex(0);
             made->sComboBox1Click(); // the date box shows
             return frame(made);
         }},
        {"collections, office 5 choosing a year",
         [&] {
             auto* made = new TCollections_Frames(*DataCon);
             made->sComboBox1->setCurrentIndex(0);
             made->sComboBox1Click(); // the month box shows
             return frame(made);
         }},
        {"transaction", [&] { return frame(new TTransaction_Frames(*DataCon)); }},
        {"report", [&] { return frame(new TReport_Frames(*DataCon)); }},
        {"status", [&] { return frame(new TStatus_Frames(*DataCon)); }},
        {"history", [&] { return dialog(new THistory_forms(*DataCon, "5")); }},
        {"month close", [&] { return dialog(new TMonthClose_forms(*DataCon)); }},
        {"categories", [&] { return dialog(new TOperate_catForms(*DataCon)); }},
        {"expense items", [&] { return dialog(new TExpenses_forms(*DataCon)); }},
        {"daily amount",
         [&] {
             Daily_opForms->popupAt(QPoint(100, 100));
             return static_cast<QWidget*>(Daily_opForms);
         }},
        {"monthly expense amount",
         [&] {
             MonthExp_Forms->popupAt(QPoint(100, 100));
             return static_cast<QWidget*>(MonthExp_Forms);
         }},
        {"monthly collection amount",
         [&] { return dialog(new TMonthlyColl_forms(*DataCon, form.get())); }},
        {"scaling pop-up",
         [&] {
             form->show();
             form->sSpeedButton1->click();
             return static_cast<QWidget*>(form->findChild<TPopupScalings*>());
         }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        QPointer<QWidget> window = w.open();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const Walk walk = walkTabOrder(window);
        EXPECT_FALSE(walk.expected.isEmpty());
        EXPECT_EQ(walk.visited.join(" > ").toStdString(), walk.expected.join(" > ").toStdString());
        if (window == form.get() || window == Daily_opForms || window == MonthExp_Forms)
            window->hide();
        else if (window->parent() == form.get())
            window->close();
        else
            delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace looktest
