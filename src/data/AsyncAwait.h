#pragma once

#include <functional>

// Runs `async` on a worker of the shared thread pool and then queues `await` to the main thread,
// without waiting for either. When `async` throws, `await` is not queued.
void AsyncAwait(std::function<void()> async, std::function<void()> await);
