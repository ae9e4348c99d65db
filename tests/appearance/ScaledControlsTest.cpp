#include "AppearanceFixture.h"

#include "accounts/Login_form.h"

#include "encoding/Collections_Frame.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "library/Operate_catForm.h"
#include "reports/Report_Frame.h"
#include "widgets/CustomInfoFrames.h"
#include "widgets/DataGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include <functional>

namespace looktest {
namespace {

class ScaledControls : public AppearanceTest {};

// The name of the first container that cuts off part of `w`'s height, or empty.
std::string cutBy(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        if (r.top() < 0 || r.bottom() >= p->height())
            return p->objectName().toStdString() + " " + p->metaObject()->className();
        if (p->isWindow())
            break;
    }
    return {};
}

// Under every embedded skin, at 96 and at 144 pixels per inch, no button or box of the main
// window and its frames is lower than its style needs or cut by the panel holding it (either cuts
// its text or its border).
TEST_F(ScaledControls, EveryButtonAndBoxOfTheMainFramesIsAtLeastAsHighAsItsStyleNeeds) {
    const std::pair<const char*, std::function<void()>> frames[] = {
        {"collections", [&] { form->CreateNewFrame<TCollections_Frames>(nullptr); }},
        {"transaction", [&] { form->CreateNewFrame<TTransaction_Frames>(nullptr); }},
        {"report", [&] { form->CreateNewFrame<TReport_Frames>(nullptr); }},
        {"status", [&] { form->CreateNewFrame<TStatus_Frames>(nullptr); }},
    };
    form->resize(1200, 760);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (const QString& skin : SkinManager::embeddedSkins()) {
        form->sSkinManager1->setSkinName(skin);
        for (const int ppi : {96, 144}) {
            setPixelsPerInch(ppi);
            for (const auto& [name, open] : frames) {
                SCOPED_TRACE(skin.toStdString() + " at " + std::to_string(ppi) + ", " + name);
                open();
                QCoreApplication::processEvents();
                int checked = 0;
                for (QWidget* w : form->findChildren<QWidget*>()) {
                    if (!w->isVisible() || w->window() != form.get() ||
                        (qobject_cast<QAbstractButton*>(w) == nullptr &&
                         qobject_cast<QComboBox*>(w) == nullptr))
                        continue;
                    ++checked;
                    EXPECT_GE(w->height(), w->sizeHint().height())
                        << w->objectName().toStdString() << " " << w->metaObject()->className();
                    EXPECT_EQ(cutBy(w), "") << w->objectName().toStdString();
                }
                EXPECT_GT(checked, 3);
            }
        }
    }
    // back at 96 under the first skin, what grew for another skin or scale has its design
    // height again
    form->sSkinManager1->setSkinName(SkinManager::embeddedSkins().front());
    setPixelsPerInch(96);
    frames[0].second();
    EXPECT_EQ(form->sSpeedButton3->height(), 70);
    EXPECT_EQ(form->currentFrame()->findChild<QWidget*>("sPanelTop")->height(), 72);
}

// A window made after a change of the scale (as every window but the main one and the two amount
// pop-ups is) is scaled once, its own font handed down to its controls under the skin.
TEST_F(ScaledControls, AWindowMadeAfterAChangeOfTheScaleIsScaledOnceFontsIncluded) {
    struct Look {
        int buttonHeight;
        double labelPoints;
    };
    const auto look = [] {
        auto* window = new TOperate_catForms(*DataCon);
        window->show();
        const auto* button = window->findChild<QPushButton*>("sButton2");
        const auto* label = window->findChild<QLabel*>("sEdit1Label");
        const Look seen{button->height(), label->font().pointSizeF()};
        EXPECT_GE(button->height(), button->sizeHint().height());
        delete window;
        return seen;
    };
    setPixelsPerInch(96);
    const Look at96 = look();
    setPixelsPerInch(144);
    const Look at144 = look();
    EXPECT_DOUBLE_EQ(at144.labelPoints, at96.labelPoints * 1.5);
    EXPECT_LE(at144.buttonHeight, at96.buttonHeight * 3 / 2 + 2) << "scaled twice";
}

// The list of the day's categories and the list of the month's expense items, bound as a clerk of
// office 4 binds them (a day or a month, then "GO").
TEST_F(ScaledControls, TheCategoryAndMonthListsScaleTheirColumnsWithTheRest) {
    logIn("41", "4");
    const std::string january = QDate::currentDate().toString("yyyy-01-01").toStdString();
    db().admin().exec("INSERT INTO op_transation (trans_descrip, amounts, officeid, end_userid, "
                      "dates, op_expensesid) VALUES ('Total Collection', 100, 4, 41, '" +
                      january + "', 1);");
    form->show();
    const auto bindDay = [&] {
        form->CreateNewFrame<TCollections_Frames>(nullptr);
        auto* frame = static_cast<TCollections_Frames*>(form->currentFrame());
        frame->sComboBox1->setCurrentIndex(0);
        frame->sComboBox1Click();
        frame->sDateEdit1->setText(QDate::currentDate().toString("01/05/yyyy"));
        frame->sButton1Click();
        return frame->sDBGrid1;
    };
    const auto bindMonth = [&] {
        form->CreateNewFrame<TTransaction_Frames>(nullptr);
        auto* frame = static_cast<TTransaction_Frames*>(form->currentFrame());
        frame->sComboBox2->setCurrentIndex(0);
        frame->sComboBox2Click();
        frame->sButton1Click();
        return frame->sDBGrid1;
    };
    const auto widths = [](const TDBGrid* grid) {
        std::vector<int> shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (!grid->isColumnHidden(c))
                shown.push_back(grid->columnWidth(c));
        }
        return shown;
    };
    const auto oneAndAHalf = [](std::vector<int> w) {
        for (int& x : w)
            x = static_cast<int>(std::lround(x * 1.5));
        return w;
    };
    for (const auto& [name, bind] :
         {std::pair<const char*, std::function<TDBGrid*()>>{"categories of a day", bindDay},
          {"expense items of a month", bindMonth}}) {
        SCOPED_TRACE(name);
        setPixelsPerInch(96);
        TDBGrid* grid = bind();
        ASSERT_NE(grid->model(), nullptr);
        const std::vector<int> at96 = widths(grid);
        ASSERT_EQ(at96.size(), 2u);
        // the open list's rows follow the scale there and back, without opening it again (the
        // day's categories have rows)
        const int rows = grid->model()->rowCount();
        const int rowAt96 =
            rows > 0 ? grid->rowHeight(0) : grid->verticalHeader()->defaultSectionSize();
        const auto rowHeight = [&] {
            return rows > 0 ? grid->rowHeight(0) : grid->verticalHeader()->defaultSectionSize();
        };
        setPixelsPerInch(144);
        QCoreApplication::processEvents();
        EXPECT_GT(rowHeight(), rowAt96);
        setPixelsPerInch(96);
        QCoreApplication::processEvents();
        EXPECT_EQ(rowHeight(), rowAt96);
        EXPECT_EQ(widths(grid), at96);
        // the open list follows a change of the scale
        setPixelsPerInch(144);
        EXPECT_EQ(widths(grid), oneAndAHalf(at96));
        // a list bound at 144 starts there
        grid = bind();
        EXPECT_EQ(widths(grid), oneAndAHalf(at96));
        setPixelsPerInch(96);
        EXPECT_EQ(widths(grid), at96);
    }
    EXPECT_TRUE(messages.messages().empty());
}

} // namespace
} // namespace looktest

namespace looktest {
namespace {

// A frame that stays open while the scale goes to 144 and back has its design sizes again.
TEST_F(ScaledControls, AnOpenFrameComesBackToItsDesignSizesAfterALargerScale) {
    form->resize(1200, 760);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    setPixelsPerInch(96);
    form->CreateNewFrame<TCollections_Frames>(nullptr);
    QCoreApplication::processEvents();
    auto* frame = static_cast<TCollections_Frames*>(form->currentFrame());
    const QSize go = frame->sButton1->size();
    const int panel = frame->findChild<QWidget*>("sPanelTop")->height();
    setPixelsPerInch(144);
    QCoreApplication::processEvents();
    EXPECT_GT(frame->sButton1->height(), go.height());
    setPixelsPerInch(96);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->sButton1->size(), go);
    EXPECT_EQ(frame->findChild<QWidget*>("sPanelTop")->height(), panel);
}

} // namespace
} // namespace looktest

namespace looktest {
namespace {

// The login's narrow "LOGIN" button keeps room for its whole caption with the focus on it, under
// every embedded skin (a wider focus border must not take the caption's room).
TEST_F(ScaledControls, TheFocusedLoginButtonShowsItsWholeCaptionUnderEverySkin) {
    form->show();
    auto* login = new TLogin_forms(*DataCon, form.get());
    login->show();
    QApplication::setActiveWindow(login);
    login->sButton1->setFocus();
    ASSERT_TRUE(login->sButton1->hasFocus());
    for (const QString& skin : SkinManager::embeddedSkins()) {
        SCOPED_TRACE(skin.toStdString());
        form->sSkinManager1->setSkinName(skin);
        QCoreApplication::processEvents();
        QPushButton* button = login->sButton1;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        ASSERT_TRUE(opt.state & QStyle::State_HasFocus);
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        EXPECT_GE(room.width(), button->fontMetrics().horizontalAdvance(button->text()))
            << "room " << room.width() << " of " << button->width();
    }
    delete login;
}

} // namespace
} // namespace looktest
