#include "shell/TimedTask.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>

QEvent::Type TaskMessageEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// State that the worker thread and the queued deliveries share with the task.
struct TimedTask::Shared {
    std::atomic<bool> active{false};
};

// Lives on the creating thread; every message travels to it as a queued call, and the checks at
// delivery time happen on the same thread as deactivate(), so a message still in the queue when
// the task is deactivated is dropped. Deleting the dispatcher discards queued calls to it.
class TimedTask::Dispatcher : public QObject {
public:
    explicit Dispatcher(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void deliver(int message, const QVariantMap& values) {
        if (!shared_->active.load() || receiver.isNull())
            return;
        TaskMessageEvent event(message, values);
        QCoreApplication::sendEvent(receiver.data(), &event);
    }

    QPointer<QObject> receiver;

private:
    std::shared_ptr<Shared> shared_;
};

TimedTask::TimedTask()
    : shared_(std::make_shared<Shared>()), dispatcher_(std::make_unique<Dispatcher>(shared_)) {}

TimedTask::~TimedTask() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        deactivated_ = true;
        shared_->active = false;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void TimedTask::setInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
}

void TimedTask::setBody(Body body) {
    body_ = std::move(body);
}

void TimedTask::start() {
    std::lock_guard lock(mutex_);
    if (started_ || deactivated_)
        return;
    started_ = true;
    shared_->active = true;
    worker_ = std::thread([this] { run(); });
}

void TimedTask::runNow() {
    {
        std::lock_guard lock(mutex_);
        if (!shared_->active)
            return;
        runNowRequested_ = true;
    }
    wake_.notify_all();
}

void TimedTask::setReceiver(QObject* receiver) {
    dispatcher_->receiver = receiver;
}

void TimedTask::deactivate() {
    {
        std::lock_guard lock(mutex_);
        deactivated_ = true;
        shared_->active = false;
    }
    wake_.notify_all();
}

bool TimedTask::isActive() const {
    return shared_->active.load();
}

void TimedTask::post(int message, QVariantMap values) {
    if (!shared_->active.load())
        return;
    Dispatcher* dispatcher = dispatcher_.get();
    QMetaObject::invokeMethod(
        dispatcher,
        [dispatcher, message, values = std::move(values)] { dispatcher->deliver(message, values); },
        Qt::QueuedConnection);
}

void TimedTask::run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    auto due = Clock::now() + interval_;
    while (!stopping_) {
        if (deactivated_) {
            wake_.wait(lock, [this] { return stopping_; });
            continue;
        }
        const auto now = Clock::now();
        if (runNowRequested_ || now >= due) {
            if (runNowRequested_) {
                runNowRequested_ = false;
            } else {
                // a late tick is not caught up: the next one follows an interval later
                due += interval_;
                if (due <= now)
                    due = now + interval_;
            }
            lock.unlock();
            if (body_)
                body_(*this);
            lock.lock();
            continue;
        }
        wake_.wait_until(lock, due);
    }
}
