#include "engine/ServiceSignal.h"

#include <cerrno>
#include <ctime>

namespace veldo
{

ServiceSignal::ServiceSignal() noexcept
{
    sem_init (&semaphore, 0, 0);
}

ServiceSignal::~ServiceSignal()
{
    sem_destroy (&semaphore);
}

void ServiceSignal::post() noexcept
{
    if (!pending.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool ServiceSignal::wait (int timeoutMs) noexcept
{
    // On the monotonic clock: a wall-clock step backwards must not stretch
    // the sleep.
    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    int result = 0;
    while ((result = sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR)
    {
    }

    // Cleared before the pass that follows, so that a post made during the
    // pass wakes the next wait.
    pending.exchange (false, std::memory_order_acq_rel);
    return result == 0;
}

} // namespace veldo
