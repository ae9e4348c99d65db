#include "AppearanceFixture.h"

#include "app/CustomInfoFrames.h"
#include "encoding/Collections_Frame.h"
#include "encoding/Status_Frame.h"
#include "encoding/Transaction_Frame.h"
#include "reports/Report_Frame.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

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
                        << w->objectName().toStdString() << " "
                        << w->metaObject()->className();
                    EXPECT_EQ(cutBy(w), "") << w->objectName().toStdString();
                }
                EXPECT_GT(checked, 3);
            }
        }
    }
}

} // namespace
} // namespace looktest
