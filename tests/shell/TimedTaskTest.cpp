/*
 * Checks that a TimedTask runs its body on its interval or on runNow() once started, and that each
 * message the body posts reaches the receiver's event() on the main thread. Receiver keeps the
 * "Date" of every message 1024 and notes whether any delivery came on another thread, while
 * CountingTask counts the body's runs and resolves a promise on the first. Each test waits on that
 * promise, or polls the receiver's list while events are processed.
 */
#include "shell/TimedTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>

namespace {

class Receiver : public QObject {
public:
    std::vector<QString> dates;
    bool onMainThread = true;

protected:
    bool event(QEvent* e) override {
        if (e->type() != TaskMessageEvent::eventType())
            return QObject::event(e);
        const auto* m = static_cast<TaskMessageEvent*>(e);
        // Stays false once any single delivery arrives off the main thread, so one stray event
        // fails the check.
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        if (m->message() == 1024)
            dates.push_back(m->values().value("Date").toString());
        return true;
    }
};

// A task whose body counts its runs and reports each message it has sent.
struct CountingTask {
    TimedTask task;
    // The tests block in wait_for without processing events and still see the first run, so the
    // body runs elsewhere; the atomic counter and the promise let it be read and waited on across
    // threads.
    std::atomic<int> runs{0};
    std::promise<void> firstSent;

    explicit CountingTask(std::chrono::milliseconds interval) {
        task.setInterval(interval);
        task.setBody([this](TimedTask& self) {
            const int n = ++runs;
            self.post(1024, {{"Date", QString("tick %1").arg(n)}});
            // Only the first run sets the promise; setting it on later runs would throw.
            if (n == 1)
                firstSent.set_value();
        });
    }
};

TEST(TimedTask, RunNowDeliversOnTheMainThreadEvenBeforeTheReceiverIsSet) {
    // An hour-long interval means runNow() alone makes the one run checked below.
    CountingTask counting(std::chrono::hours(1));
    auto sent = counting.firstSent.get_future();
    counting.task.start();
    counting.task.runNow();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    Receiver receiver;
    // The message posted before this point is still delivered once the receiver is set.
    counting.task.setReceiver(&receiver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receiver.dates.empty(); }, 10000));
    EXPECT_EQ(receiver.dates, std::vector<QString>{"tick 1"});
    EXPECT_TRUE(receiver.onMainThread);
    EXPECT_EQ(counting.runs.load(), 1) << "the interval has not elapsed";
}

TEST(TimedTask, RunsTheBodyEveryIntervalOnceStarted) {
    CountingTask counting(std::chrono::milliseconds(5));
    Receiver receiver;
    counting.task.setReceiver(&receiver);
    // Before start(), runNow() does nothing, so "tick 1" must come from the first timed run.
    counting.task.runNow(); // not started yet: nothing runs
    counting.task.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return receiver.dates.size() >= 3; }, 10000));
    EXPECT_EQ(receiver.dates.front(), "tick 1");
}

TEST(TimedTask, NothingIsDeliveredOrRunAfterDeactivationNotEvenAMessageInFlight) {
    CountingTask counting(std::chrono::milliseconds(1));
    Receiver receiver;
    counting.task.setReceiver(&receiver);
    auto sent = counting.firstSent.get_future();
    counting.task.start();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // With a 1 ms interval, more runs may have happened before this point; only runs after it are
    // ruled out.
    counting.task.deactivate(); // the first message is still waiting in the queue
    EXPECT_FALSE(counting.task.isActive());
    const int runsAtDeactivation = counting.runs.load();
    counting.task.runNow();
    QTest::qWait(50);
    EXPECT_TRUE(receiver.dates.empty());
    EXPECT_EQ(counting.runs.load(), runsAtDeactivation);
}

TEST(TimedTask, AMessageForADestroyedReceiverIsDropped) {
    CountingTask counting(std::chrono::hours(1));
    auto receiver = std::make_unique<Receiver>();
    counting.task.setReceiver(receiver.get());
    auto sent = counting.firstSent.get_future();
    counting.task.start();
    counting.task.runNow();
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    receiver.reset();
    QCoreApplication::processEvents(); // would deliver to freed memory without the guard
    EXPECT_TRUE(counting.task.isActive());
}

} // namespace
