#pragma once
// One background thread that runs tasks in the order they were posted: where the stand-in services complete their
// work, as the real ones complete on threads of their own. Stop runs what is already queued, then joins.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ServiceWorker {
public:
    ServiceWorker() = default;
    ~ServiceWorker() { Stop(); }
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    // Starts the thread on first use, and again after a Stop. Any thread.
    void Post(std::function<void()> task);
    // From the owner's thread, never from a task.
    void Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false, running_ = false;
    std::thread thread_;
};
