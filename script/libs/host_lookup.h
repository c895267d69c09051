#pragma once
// Host-name lookup that never blocks the main thread: one request record per host name (ASCII letters without
// regard to case), resolved on a small pool of worker threads and polled by the main thread until its answer is
// there. A resolved host keeps its answer for the life of the process; a failed one is answered once and then
// looked up again, at most once per retry interval.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelo {

constexpr int kMaxHostAddresses = 16;

struct HostAddress {
    std::string family;  // "inet", "inet6", "unspec" or "unknown"
    std::string addr;    // numeric text
};

// getaddrinfo (any family, stream sockets) and getnameinfo with NI_NUMERICHOST of each result in resolver order, at
// most `max` of them (and at most kMaxHostAddresses); the walk stops at the first address that cannot be turned
// into text. Returns the count written to out; 0 when the name does not resolve.
int ResolveHostAddresses(const char* host, HostAddress* out, int max);

using HostResolver = int (*)(const char* host, HostAddress* out, int max);

// Host names longer than this (or holding a zero byte) are answered as unresolvable without starting a worker.
constexpr size_t kMaxHostNameLength = 1024;

class HostLookup {
public:
    struct Options {
        HostResolver resolver = ResolveHostAddresses;
        int maxWorkers = 4;            // threads resolving at once; further hosts wait in a queue
        double retrySeconds = 1.0;     // least time between two resolutions of the same host name
        double exitWaitSeconds = 2.0;  // how long destruction waits for running resolutions before abandoning them
    };

    enum class Answer { kPending, kFailed, kResolved };

    explicit HostLookup(const Options& options);
    // Stops the queue, joins the workers that finish within exitWaitSeconds and leaves the others running with the
    // state they share (freed by the last of them), so no record is freed while a worker uses it.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Main thread only. kPending: a new request was queued or the one queued is not done; kFailed: the host did not
    // resolve (its request is gone, so the next call queues a new one); kResolved: `out` holds the addresses.
    Answer Poll(const char* host, size_t length, std::vector<HostAddress>* out);

    // For tests: worker threads started so far, and resolutions begun so far.
    int WorkerCount() const;
    int ResolutionCount() const;

    // The process-wide instance of sys.async_getaddrinfo, shared by every Lua state and destroyed at exit.
    static HostLookup& Process();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace kelo
