/*
 * Runs the work on a pool thread and then queues the continuation to the application object's
 * thread. A throwing work item is swallowed silently.
 */
#include "data/AsyncAwait.h"

#include <QCoreApplication>
#include <QThreadPool>

void AsyncAwait(std::function<void()> async, std::function<void()> await) {
    QThreadPool::globalInstance()->start([async = std::move(async), await = std::move(await)] {
        try {
            async();
        } catch (...) {
            return;
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), await, Qt::QueuedConnection);
    });
}
