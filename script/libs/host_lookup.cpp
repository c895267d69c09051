#include "script/libs/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace kelo {

namespace {

using Clock = std::chrono::steady_clock;

const char* FamilyName(int family) {
    switch (family) {
        case AF_INET:
            return "inet";
        case AF_INET6:
            return "inet6";
        case AF_UNSPEC:
            return "unspec";
        default:
            return "unknown";
    }
}

struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList() {
        if (head) freeaddrinfo(head);
    }
};

std::string FoldCase(const char* text, size_t length) {
    std::string key(text, length);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace

int ResolveHostAddresses(const char* host, HostAddress* out, int max) {
    max = std::min(max, kMaxHostAddresses);
    if (!host || !out || max <= 0) return 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddrInfoList list;
    if (getaddrinfo(host, nullptr, &hints, &list.head) != 0) return 0;
    int count = 0;
    for (const addrinfo* a = list.head; a && count < max; a = a->ai_next) {
        char text[1025];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) break;
        out[count].addr = text;
        out[count].family = FamilyName(a->ai_family);
        ++count;
    }
    return count;
}

// One host name asked for. Created, linked, unlinked and deleted by the main thread; between being taken from the
// queue and setting done, only its worker writes it.
struct AsyncAddrInfoRequest {
    std::string host;
    std::string key;  // host with A-Z folded
    HostAddress addresses[kMaxHostAddresses];
    int32_t count = 0;  // countMutex
    int32_t done = 0;   // doneMutex
    Clock::time_point notBefore;
    AsyncAddrInfoRequest* next = nullptr;
};

struct HostLookup::Shared {
    explicit Shared(const Options& o) : options(o) {}
    ~Shared() {
        for (AsyncAddrInfoRequest* r = head.next; r;) {
            AsyncAddrInfoRequest* next = r->next;
            delete r;
            r = next;
        }
    }

    const Options options;

    // The request list behind its head record, and an index of it by folded name: main thread only.
    AsyncAddrInfoRequest head;
    AsyncAddrInfoRequest* tail = &head;
    std::unordered_map<std::string, AsyncAddrInfoRequest*> index;
    // When each folded name last became due for resolution: keeps a failing name from being resolved in a loop.
    std::unordered_map<std::string, Clock::time_point> lastDue;
    std::mutex countMutex;
    std::mutex doneMutex;

    // The pool. threads is the main thread's; the rest is under queueMutex.
    std::vector<std::thread> threads;
    std::mutex queueMutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<AsyncAddrInfoRequest*> pending;
    std::vector<char> finished;  // by worker index
    int idle = 0;
    int running = 0;
    int resolutions = 0;
    bool stopping = false;

    void Finish(AsyncAddrInfoRequest& r, int count) {
        {
            std::lock_guard<std::mutex> lock(countMutex);
            r.count = count;
        }
        std::lock_guard<std::mutex> lock(doneMutex);
        r.done = 1;
    }

    // The worker's part of a request: the slots, then count, then done; nothing of the request after that.
    void AsyncAddrInfoThreadMain(AsyncAddrInfoRequest& r) {
        HostAddress found[kMaxHostAddresses];
        int count = options.resolver ? options.resolver(r.host.c_str(), found, kMaxHostAddresses) : 0;
        count = std::clamp(count, 0, kMaxHostAddresses);
        for (int i = 0; i < count; ++i) r.addresses[i] = std::move(found[i]);
        Finish(r, count);
    }

    // The next request that is due, waiting for one; null when the pool stops.
    AsyncAddrInfoRequest* Take() {
        std::unique_lock<std::mutex> lock(queueMutex);
        for (;;) {
            if (stopping) return nullptr;
            const Clock::time_point now = Clock::now();
            Clock::time_point earliest = Clock::time_point::max();
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if ((*it)->notBefore <= now) {
                    AsyncAddrInfoRequest* r = *it;
                    pending.erase(it);
                    ++resolutions;
                    return r;
                }
                earliest = std::min(earliest, (*it)->notBefore);
            }
            ++idle;
            if (earliest == Clock::time_point::max())
                wake.wait(lock);
            else
                wake.wait_until(lock, earliest);
            --idle;
        }
    }

    static void WorkerMain(std::shared_ptr<Shared> self, size_t workerIndex) {
        while (AsyncAddrInfoRequest* r = self->Take()) self->AsyncAddrInfoThreadMain(*r);
        {
            std::lock_guard<std::mutex> lock(self->queueMutex);
            self->finished[workerIndex] = 1;
            --self->running;
        }
        self->exited.notify_all();
    }

    // Queues a request and starts a worker when every running one is busy and the pool has room.
    void Enqueue(const std::shared_ptr<Shared>& self, AsyncAddrInfoRequest* r) {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (stopping) return;
        pending.push_back(r);
        if (size_t(idle) < pending.size() && int(threads.size()) < options.maxWorkers) {
            try {
                finished.push_back(0);
                threads.emplace_back(WorkerMain, self, threads.size());
                ++running;
            } catch (const std::exception&) {
                finished.resize(threads.size());
            }
        }
        if (threads.empty()) {
            // No thread can be started: the name counts as unresolved rather than waiting for ever.
            pending.pop_back();
            Finish(*r, 0);
            return;
        }
        wake.notify_one();
    }

    void Unlink(AsyncAddrInfoRequest* r) {
        AsyncAddrInfoRequest* before = &head;
        while (before->next && before->next != r) before = before->next;
        if (before->next != r) return;
        before->next = r->next;
        if (tail == r) tail = before;
        index.erase(r->key);
    }
};

HostLookup::HostLookup(const Options& options) : shared_(std::make_shared<Shared>(options)) {}

HostLookup::~HostLookup() {
    Shared& s = *shared_;
    std::vector<bool> joinable;
    {
        std::unique_lock<std::mutex> lock(s.queueMutex);
        s.stopping = true;
        s.pending.clear();  // never started: they stay in the list, which the shared state frees
        s.wake.notify_all();
        s.exited.wait_for(lock, Seconds(s.options.exitWaitSeconds), [&] { return s.running == 0; });
        for (char f : s.finished) joinable.push_back(f != 0);
    }
    // A worker still inside the resolver keeps the shared state (and so its request) alive until it returns.
    for (size_t i = 0; i < s.threads.size(); ++i) {
        if (joinable[i])
            s.threads[i].join();
        else
            s.threads[i].detach();
    }
}

HostLookup::Answer HostLookup::Poll(const char* host, size_t length, std::vector<HostAddress>* out) {
    Shared& s = *shared_;
    if (!host) length = 0;
    std::string key = FoldCase(host ? host : "", length);
    const auto found = s.index.find(key);
    if (found == s.index.end()) {
        auto* r = new AsyncAddrInfoRequest;
        r->host.assign(host ? host : "", length);
        r->key = key;
        s.tail->next = r;
        s.tail = r;
        s.index.emplace(std::move(key), r);
        if (length > kMaxHostNameLength || std::memchr(r->host.data(), 0, length)) {
            s.Finish(*r, 0);
            return Answer::kPending;
        }
        const Clock::time_point now = Clock::now();
        const Clock::duration retry = Seconds(s.options.retrySeconds);
        r->notBefore = now;
        const auto last = s.lastDue.find(r->key);
        if (last != s.lastDue.end() && last->second + retry > now) r->notBefore = last->second + retry;
        s.lastDue[r->key] = r->notBefore;
        if (s.lastDue.size() > 256) {
            // Only names still inside their interval matter.
            for (auto it = s.lastDue.begin(); it != s.lastDue.end();)
                it = it->second + retry <= now ? s.lastDue.erase(it) : std::next(it);
        }
        s.Enqueue(shared_, r);
        return Answer::kPending;
    }
    AsyncAddrInfoRequest* r = found->second;
    {
        std::lock_guard<std::mutex> lock(s.doneMutex);
        if (!r->done) return Answer::kPending;
    }
    int32_t count;
    {
        std::lock_guard<std::mutex> lock(s.countMutex);
        count = r->count;
    }
    if (count == 0) {
        s.Unlink(r);
        delete r;
        return Answer::kFailed;
    }
    if (out) out->assign(r->addresses, r->addresses + count);
    return Answer::kResolved;
}

int HostLookup::WorkerCount() const { return int(shared_->threads.size()); }

int HostLookup::ResolutionCount() const {
    std::lock_guard<std::mutex> lock(shared_->queueMutex);
    return shared_->resolutions;
}

HostLookup& HostLookup::Process() {
    static HostLookup lookup{Options()};
    return lookup;
}

}  // namespace kelo
