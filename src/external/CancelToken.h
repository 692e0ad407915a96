// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

// The request to stop a run. The window's Cancel button, its closing and pictoreel-cli's signal handlers set it;
// the run looks at it between its steps and the waits for the tools look at it while they wait. Setting it is
// safe from a signal handler (a lock-free atomic store).
class CancelToken
{
public:
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void reset() { m_cancelled.store(false, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_cancelled{false};
};
