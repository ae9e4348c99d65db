/*
 * Tests that NotifierCapture collects every message shown through Notifier, that captures nest by
 * putting back the handler they replaced, and that NotifyGuarded turns an exception thrown during
 * event delivery into an error message and a false result. The local PrintTo lets gtest print
 * captured messages in failure output.
 */
#include "widgets/Notifier.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <stdexcept>

namespace {

inline void PrintTo(const NotifierMessage& m, std::ostream* os) {
    *os << "{" << m.text.toStdString() << " | " << m.caption.toStdString() << " | "
        << static_cast<int>(m.icon) << "}";
}

// While the inner capture lives it receives all four messages, with an empty caption wherever none
// was given, and the outer one gets none. Once inner is destroyed, "after" goes to outer.
TEST(Notifier, CaptureRecordsEveryMessageAndGivesBackThePreviousHandler) {
    NotifierCapture outer;
    {
        NotifierCapture inner;
        Notifier::warning("Enter an amount.");
        Notifier::information("Saved.", "Vestrel Desk");
        Notifier::error("Connection failed");
        Notifier::show("Custom", "Title", MessageIcon::Warning);
        EXPECT_EQ(inner.messages(), (std::vector<NotifierMessage>{
                                        {"Enter an amount.", "", MessageIcon::Warning},
                                        {"Saved.", "Vestrel Desk", MessageIcon::Information},
                                        {"Connection failed", "", MessageIcon::Error},
                                        {"Custom", "Title", MessageIcon::Warning}}));
    }
    EXPECT_TRUE(outer.messages().empty());
    Notifier::information("after");
    EXPECT_EQ(outer.messages(),
              (std::vector<NotifierMessage>{{"after", "", MessageIcon::Information}}));
}

// A widget whose event handler fails the way a screen's database call does.
class FailingWidget : public QWidget {
public:
    bool throwStd = true;

protected:
    // User events throw, either a std::runtime_error or a plain int by throwStd. User + 1 is
    // consumed with true, and anything else goes to QWidget.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            if (throwStd)
                throw std::runtime_error("relation \"op_collection\" does not exist");
            throw 42;
        }
        if (e->type() == QEvent::User + 1)
            return true;
        return QWidget::event(e);
    }
};

// deliver calls QApplication::notify directly inside NotifyGuarded. A std exception shows its
// what() text as an error, any other throw shows the fixed "An unexpected error occurred.", and
// both return false. An event that doesn't throw returns the handler's true.
TEST(ErrorReport, AnExceptionFromAnEventHandlerIsShownAndDispatchGoesOn) {
    NotifierCapture capture;
    FailingWidget widget;
    auto deliver = [&](QEvent::Type type) {
        QEvent event(type);
        return NotifyGuarded([&] { return qApp->QApplication::notify(&widget, &event); });
    };

    EXPECT_FALSE(deliver(QEvent::User));
    EXPECT_TRUE(deliver(static_cast<QEvent::Type>(QEvent::User + 1)));
    widget.throwStd = false;
    EXPECT_FALSE(deliver(QEvent::User));

    EXPECT_EQ(capture.messages(),
              (std::vector<NotifierMessage>{
                  {"relation \"op_collection\" does not exist", "", MessageIcon::Error},
                  {"An unexpected error occurred.", "", MessageIcon::Error}}));
}

} // namespace
