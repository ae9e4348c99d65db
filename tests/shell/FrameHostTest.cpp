/*
 * Checks how the main form hosts one content frame at a time through `CreateNewFrame`. The
 * `LoggedFrame` subclasses append their construction, `AfterCreation`, `BeforeDestruct` and
 * destruction to the global `gLog`, each under a name with a serial number, so the tests can
 * compare the exact order of calls. A `FrameType` pairs a factory with a test for "same class as
 * the current frame". `failingToConstruct` builds one whose factory throws. The fixture clears the
 * log and serial and creates a fresh form; loops recreate the form for each case.
 */
#include "MainFormFixture.h"
#include "QtPrinters.h"
#include "widgets/CustomInfoFrames.h"

#include <QToolButton>

#include <stdexcept>
#include <string>

namespace {

// The log is compared entry by entry, so its order matters.
std::vector<std::string> gLog;
// One counter is shared by all frame classes, so "B#2" means the second frame created, whatever
// its class.
int gSerial = 0;

// Frames that write down every call the host makes on them, and what they see at that moment.
class LoggedFrame : public TCustomInfoFrame {
public:
    LoggedFrame(QWidget* owner, const char* kind)
        : TCustomInfoFrame(owner), name_(std::string(kind) + "#" + std::to_string(++gSerial)) {
        gLog.push_back(name_ + " created");
    }
    ~LoggedFrame() override { gLog.push_back(name_ + " destroyed"); }

    // Records the parent's object name and whether the frame is visible at that moment, which
    // shows whether the host hid the frame before the call.
    void AfterCreation() override {
        gLog.push_back(name_ + " AfterCreation in " + parentWidget()->objectName().toStdString() +
                       (isVisibleTo(parentWidget()) ? " shown" : " hidden"));
    }
    // Records which frame the form reports as current when the old frame is told, and whether that
    // frame is visible by then.
    void BeforeDestruct() override {
        const auto* next = dynamic_cast<LoggedFrame*>(MainForm->currentFrame());
        gLog.push_back(name_ + " BeforeDestruct, current " + (next ? next->name_ : "none") +
                       (next && next->isVisibleTo(MainWindow()) ? " shown" : " hidden"));
    }

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class FrameA : public LoggedFrame {
public:
    explicit FrameA(QWidget* owner, const char* kind = "A") : LoggedFrame(owner, kind) {}
};
class FrameA2 : public FrameA {
public:
    explicit FrameA2(QWidget* owner) : FrameA(owner, "A2") {}
};
class FrameB : public LoggedFrame {
public:
    explicit FrameB(QWidget* owner) : LoggedFrame(owner, "B") {}
};
class FailingAfterCreation : public LoggedFrame {
public:
    explicit FailingAfterCreation(QWidget* owner) : LoggedFrame(owner, "F") {}
    // Throws after construction has succeeded, so the host must deal with a frame that already
    // exists.
    void AfterCreation() override { throw std::runtime_error("could not load the year table"); }
};

// A frame class whose construction fails, and that counts `sameAs` frames as its own class.
FrameType failingToConstruct(std::function<bool(const TCustomInfoFrame*)> sameAs) {
    return FrameType{[](QWidget*) -> TCustomInfoFrame* {
                         gLog.push_back("construction failed");
                         throw std::runtime_error("relation \"op_transation\" does not exist");
                     },
                     std::move(sameAs)};
}

class FrameHost : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        gLog.clear();
        gSerial = 0;
        createForm();
    }

    // Gives "none" when there is no current frame or it is not a logged frame.
    std::string current() const {
        const auto* frame = dynamic_cast<LoggedFrame*>(form->currentFrame());
        return frame ? frame->name() : "none";
    }

    // frames left in the content area, whether current or not
    int framesInContentArea() const {
        // Only direct children are counted, so widgets nested inside a frame do not inflate the
        // count.
        return static_cast<int>(
            form->PanelContainer->findChildren<TCustomInfoFrame*>(Qt::FindDirectChildrenOnly)
                .size());
    }
};

TEST_F(FrameHost, ReplacingAFrameFollowsTheOrderOfItsClass) {
    struct Case {
        const char* name;
        FrameType first;
        FrameType second;
        std::vector<std::string> secondLog;
        std::string current;
    };
    // Same class, including a current frame derived from the requested class: the old frame is
    // destroyed first and never gets `BeforeDestruct`. Otherwise the new frame is built and shown
    // first, then the old frame sees it as current and shown, and only then is it destroyed.
    const Case cases[] = {
        {"same class: old one goes first, without BeforeDestruct",
         frameType<FrameA>(),
         frameType<FrameA>(),
         {"A#1 destroyed", "A#2 created", "A#2 AfterCreation in PanelContainer hidden"},
         "A#2"},
        {"derived class counts as the same class",
         frameType<FrameA2>(),
         frameType<FrameA>(),
         {"A2#1 destroyed", "A#2 created", "A#2 AfterCreation in PanelContainer hidden"},
         "A#2"},
        {"base class does not",
         frameType<FrameA>(),
         frameType<FrameA2>(),
         {"A2#2 created", "A2#2 AfterCreation in PanelContainer hidden",
          "A#1 BeforeDestruct, current A2#2 shown", "A#1 destroyed"},
         "A2#2"},
        {"other class: new one shown, then the old one notified and destroyed",
         frameType<FrameA>(),
         frameType<FrameB>(),
         {"B#2 created", "B#2 AfterCreation in PanelContainer hidden",
          "A#1 BeforeDestruct, current B#2 shown", "A#1 destroyed"},
         "B#2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case starts with an empty content area, and the serial restarts at
        // 1.
        form.reset();
        gSerial = 0;
        createForm();
        form->CreateNewFrame(c.first, form->sSpeedButton3);
        // Clearing the log here leaves only the second change to compare.
        gLog.clear();

        form->CreateNewFrame(c.second, form->sSpeedButton5);

        EXPECT_EQ(gLog, c.secondLog);
        EXPECT_EQ(current(), c.current);
        EXPECT_TRUE(form->currentFrame()->isVisibleTo(form.get()));
        EXPECT_EQ(framesInContentArea(), 1);
    }
}

// With no button given, the frame is already visible when `AfterCreation` runs. After layout it
// fills `PanelContainer`.
TEST_F(FrameHost, AFrameFromOtherThanARibbonButtonIsNotHiddenBeforeItsAfterCreation) {
    form->show();
    form->CreateNewFrame<FrameA>(nullptr);
    QApplication::processEvents(); // lets the content area lay out the new frame
    EXPECT_EQ(gLog, (std::vector<std::string>{"A#1 created",
                                              "A#1 AfterCreation in PanelContainer shown"}));
    EXPECT_EQ(form->currentFrame()->geometry(), form->PanelContainer->rect())
        << "the frame fills the content area";
}

TEST_F(FrameHost, AFailedFrameChangeLeavesNoDestroyedFrameBehind) {
    struct Case {
        const char* name;
        FrameType next;
        std::vector<std::string> log;
        std::string current; // afterwards
    };
    // If a same-class frame was destroyed before construction failed, the area stays empty. If a
    // frame of another class fails to construct, the old frame stays. If `AfterCreation` fails,
    // the new frame "F#2" is destroyed and the old one stays.
    const Case cases[] = {
        {"construction fails after the same class was destroyed: area empty",
         failingToConstruct(
             [](const TCustomInfoFrame* f) { return dynamic_cast<const FrameA*>(f) != nullptr; }),
         {"A#1 destroyed", "construction failed"},
         "none"},
        {"construction of another class fails: old frame stays",
         failingToConstruct([](const TCustomInfoFrame*) { return false; }),
         {"construction failed"},
         "A#1"},
        {"AfterCreation fails: new frame dropped, old frame stays",
         frameType<FailingAfterCreation>(),
         {"F#2 created", "F#2 destroyed"},
         "A#1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        gSerial = 0;
        createForm();
        form->CreateNewFrame<FrameA>(form->sSpeedButton3);
        gLog.clear();

        EXPECT_THROW(form->CreateNewFrame(c.next, form->sSpeedButton5), std::runtime_error);

        EXPECT_EQ(gLog, c.log);
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(framesInContentArea(), c.current == "none" ? 0 : 1);
        if (form->currentFrame() != nullptr) {
            EXPECT_TRUE(form->currentFrame()->isVisibleTo(form.get()));
        }

        // the host is usable again: the next change replaces whatever is current
        gLog.clear();
        form->CreateNewFrame<FrameB>(form->sSpeedButton7);
        // `gSerial` holds the number of the last frame created, which is the new B frame.
        EXPECT_EQ(current(), "B#" + std::to_string(gSerial));
        EXPECT_EQ(framesInContentArea(), 1);
    }
}

// Clicking a ribbon button hosts its frame. When the change fails, the host turns the exception
// text into a single error message with an empty caption, and the area is left empty because the A
// frame was destroyed first.
TEST_F(FrameHost, ARibbonButtonHostsItsFrameAndReportsAFailure) {
    form->showRibbon();
    form->setButtonFrame<FrameA>("sSpeedButton3");
    form->setButtonAction("sSpeedButton5", [this] {
        form->CreateNewFrame(failingToConstruct([](const TCustomInfoFrame* f) {
                                 return dynamic_cast<const FrameA*>(f) != nullptr;
                             }),
                             form->sSpeedButton5);
    });

    form->sSpeedButton3->click();
    EXPECT_EQ(current(), "A#1");
    EXPECT_TRUE(messages.messages().empty());

    form->sSpeedButton5->click();
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(framesInContentArea(), 0);
    EXPECT_EQ(messages.messages(),
              (std::vector<NotifierMessage>{
                  {"relation \"op_transation\" does not exist", "", MessageIcon::Error}}));
}

} // namespace
