#include "fennet/EThreadingTarget.h"

#include <chrono>
#include <set>
#include <system_error>
#include <thread>

namespace fennet {

namespace {

// Targets that currently have a running thread. Leaked on purpose: detached threads may still
// leave it while static objects are being destroyed at exit.
struct Registry {
    std::mutex mutex;
    std::set<const EThreadingTarget*> running;
};

Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

// At exit, give threads that are just finishing a moment to leave their targets alone.
struct ExitPause {
    ~ExitPause() {
        bool busy;
        {
            std::lock_guard<std::mutex> guard(registry().mutex);
            busy = !registry().running.empty();
        }
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
} exitPause;

} // namespace

EThreadingTarget::~EThreadingTarget() { wakeWaiters(); }

void EThreadingTarget::wakeWaiters() {
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        ELock guard(lock_);
        waiters.swap(waiters_);
    }
    wake(waiters);
}

void EThreadingTarget::wake(const std::vector<std::shared_ptr<Waiter>>& waiters) {
    for (const auto& waiter : waiters) {
        std::lock_guard<std::mutex> guard(waiter->mutex);
        waiter->woken = true;
        waiter->cv.notify_all();
    }
}

bool EThreadingTarget::waitForExit() {
    auto waiter = std::make_shared<Waiter>();
    {
        ELock guard(lock_);
        if (!running_.load(std::memory_order_acquire)) return false;
        waiters_.push_back(waiter);
    }
    // Only the waiter is touched from here on: the target may be gone once it is woken.
    std::unique_lock<std::mutex> guard(waiter->mutex);
    waiter->cv.wait(guard, [&] { return waiter->woken; });
    return true;
}

void threadMain(EThreadingTarget* target) {
    target->run();
    std::vector<std::shared_ptr<EThreadingTarget::Waiter>> waiters;
    {
        ELock guard(target->lock_);
        {
            std::lock_guard<std::mutex> registryGuard(registry().mutex);
            registry().running.erase(target);
        }
        target->running_.store(false, std::memory_order_release);
        waiters.swap(target->waiters_);
    }
    // The owner may destroy the target now; the waiters are reached through our own references.
    EThreadingTarget::wake(waiters);
}

bool startThread(EThreadingTarget* target) {
    if (!target) return false;
    // Lock order everywhere: the target's lock, then the registry's.
    ELock guard(target->lock_);
    {
        std::lock_guard<std::mutex> registryGuard(registry().mutex);
        if (!registry().running.insert(target).second) return false;
    }
    target->running_.store(true, std::memory_order_release);
    try {
        std::thread(threadMain, target).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> registryGuard(registry().mutex);
        registry().running.erase(target);
        target->running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

} // namespace fennet
