/*
 * Checks the Collections button's handler, ShowCollectionsFrame, on a TMainForm built over the
 * test database. Each press hosts a new TCollections_Frames in PanelContainer in place of the one
 * before, starting with nothing chosen.
 */
#include "EncodingFixture.h"

#include "encoding/EncodingActions.h"

#include <QTemporaryDir>

using namespace enctest;

namespace {

// The "Collections" ribbon action hosts the frame in the main window's content area.
class CollectionsButton : public EncodingTest {
protected:
    void SetUp() override {
        EncodingTest::SetUp();
        // The ini file lives in a temporary dir, terminate does nothing, and MainForm points at
        // this form until TearDown clears it after the form is destroyed.
        TMainForm::StartOptions options;
        options.data = DataCon;
        options.iniName = dir.filePath("System_Control.ini");
        options.clockInterval = std::chrono::hours(1);
        options.terminate = [] {};
        form = std::make_unique<TMainForm>(options);
        MainForm = form.get();
    }
    void TearDown() override {
        form.reset();
        MainForm = nullptr;
        EncodingTest::TearDown();
    }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(CollectionsButton, ShowsAFreshCollectionsFrameEachTime) {
    db().exec("INSERT INTO op_collection (coll_descrip, amounts, officeid, end_userid, dates) "
              "VALUES ('TABLES', 5, 4, 41, '2023-01-09')");
    ShowCollectionsFrame(form->sSpeedButton3);
    auto* first = dynamic_cast<TCollections_Frames*>(form->currentFrame());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), form->PanelContainer);
    EXPECT_EQ(first->sLabel2->text(), "PUBLIC MARKET COLLECTIONS");
    EXPECT_EQ(first->sDBGrid2->model()->rowCount(), 1);
    // Choosing Daily in the first frame makes the check on the second one meaningful: its box is
    // unset again.
    pick(first->sComboBox1, QStringLiteral("Daily"));

    ShowCollectionsFrame(form->sSpeedButton3);
    auto* second = dynamic_cast<TCollections_Frames*>(form->currentFrame());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sComboBox1->currentIndex(), -1);
    // The first frame is gone, not hidden.
    EXPECT_EQ(form->PanelContainer->findChildren<TCollections_Frames*>().size(), 1);
    // the datasets outlive the frames; a refresh after the first frame went reaches only the
    // second one's grid
    DataCon->Collections_office->refresh();
    EXPECT_EQ(second->sDBGrid2->model()->rowCount(), 1);
}

} // namespace
