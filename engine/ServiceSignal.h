#pragma once

#include <atomic>

#include <semaphore.h>

namespace veldo
{

/** Wakes the service thread when there is work for it. Any thread may post,
    the audio thread included: a post is one atomic exchange and, at most once
    per wake, a semaphore post, which neither locks nor allocates. The one
    waiter (the service thread) sleeps until a post or until its backstop
    passes. */
class ServiceSignal
{
public:
    ServiceSignal() noexcept;
    ~ServiceSignal();

    /** Asks for a pass; posts already pending since the last wake add nothing. */
    void post() noexcept;

    /** Sleeps until a post or until timeoutMs has passed; true when posted.
        The waiter only. */
    bool wait (int timeoutMs) noexcept;

private:
    sem_t semaphore;
    std::atomic<bool> pending { false };

    ServiceSignal (const ServiceSignal&) = delete;
    ServiceSignal& operator= (const ServiceSignal&) = delete;
};

} // namespace veldo
