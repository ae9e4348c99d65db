#pragma once

#include <QEvent>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// A message a timed task's body sends; the receiver gets it through its event() on the thread
// that created the task.
class TaskMessageEvent : public QEvent {
public:
    static QEvent::Type eventType();

    TaskMessageEvent(int message, QVariantMap values)
        : QEvent(eventType()), message_(message), values_(std::move(values)) {}

    int message() const { return message_; }
    const QVariantMap& values() const { return values_; }

private:
    int message_;
    QVariantMap values_;
};

// A body run on a worker thread of its own every interval while the task is active, with its
// messages delivered to a receiver on the creating (main) thread.
//
// Created inactive. start() makes it active and counts the interval from then; runNow() runs the
// body once at once. deactivate() is final: once it has returned no body starts any more, and no
// message reaches the receiver, not even one sent before and still waiting in the queue. A body
// already running when deactivate() is called finishes on its own; whatever it sends is dropped.
//
// The task must be created, configured, started, deactivated and destroyed on one thread (the
// main thread); the destructor waits for a running body to finish.
class TimedTask {
public:
    using Body = std::function<void(TimedTask& task)>;

    TimedTask();
    ~TimedTask();
    TimedTask(const TimedTask&) = delete;
    TimedTask& operator=(const TimedTask&) = delete;

    // Set before start().
    void setInterval(std::chrono::milliseconds interval);
    void setBody(Body body);

    void start();
    void runNow();
    void setReceiver(QObject* receiver);
    void deactivate();
    bool isActive() const;

    // Called by the body, on the worker thread: sends a message to the receiver.
    void post(int message, QVariantMap values);

private:
    struct Shared;
    class Dispatcher;

    void run();

    std::chrono::milliseconds interval_{1000};
    Body body_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::thread worker_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    bool deactivated_ = false;
    bool runNowRequested_ = false;
    bool stopping_ = false;
};
