// The host-name lookup's pool and request list, with stand-in resolvers (no network), and the real resolver on
// loopback and reserved names only.
#include "script/libs/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelo::HostAddress;
using kelo::HostLookup;
using Answer = HostLookup::Answer;

// What the stand-in resolvers share with the test: a gate that holds every resolution until opened, and counters.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int inside = 0;
    int mostInside = 0;
    int calls = 0;
    std::vector<std::string> hosts;

    void Reset(bool opened) {
        std::lock_guard<std::mutex> lock(mutex);
        open = opened;
        inside = mostInside = calls = 0;
        hosts.clear();
    }
    int Read(int Gate::*field) {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*field;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};
Gate g_gate;
std::atomic<int> g_returned{0};

// Names starting with "ok" resolve to one address per character of the name (at most max); others fail.
int GatedResolver(const char* host, HostAddress* out, int max) {
    {
        std::unique_lock<std::mutex> lock(g_gate.mutex);
        ++g_gate.calls;
        g_gate.hosts.push_back(host);
        ++g_gate.inside;
        g_gate.mostInside = std::max(g_gate.mostInside, g_gate.inside);
        g_gate.changed.wait(lock, [] { return g_gate.open; });
        --g_gate.inside;
    }
    int count = 0;
    if (std::strncmp(host, "ok", 2) == 0) {
        const int want = int(std::strlen(host));
        for (; count < want && count < max; ++count) {
            out[count].family = "inet";
            out[count].addr = "10.0.0." + std::to_string(count + 1);
        }
    }
    ++g_returned;
    return count;
}

HostLookup::Options GatedOptions() {
    HostLookup::Options options;
    options.resolver = GatedResolver;
    options.maxWorkers = 3;
    options.retrySeconds = 10.0;
    options.exitWaitSeconds = 5.0;
    return options;
}

// Polls until the answer is no longer pending (at most 5 s).
Answer Await(HostLookup& lookup, const std::string& host, std::vector<HostAddress>* out = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Answer answer;
    while ((answer = lookup.Poll(host.data(), host.size(), out)) == Answer::kPending &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return answer;
}

TEST(HostLookup, ManyNamesShareABoundedPoolAndAllGetTheirAnswers) {
    g_gate.Reset(false);
    HostLookup lookup(GatedOptions());
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back((i % 2 ? "ok-" : "no-") + std::to_string(i));
    for (const std::string& name : names) EXPECT_EQ(lookup.Poll(name.data(), name.size(), nullptr), Answer::kPending);
    EXPECT_LE(lookup.WorkerCount(), 3);
    g_gate.Open();
    for (const std::string& name : names) {
        std::vector<HostAddress> out;
        const Answer answer = Await(lookup, name, &out);
        if (name[0] == 'o') {
            ASSERT_EQ(answer, Answer::kResolved) << name;
            EXPECT_EQ(out.size(), name.size()) << name;
            EXPECT_EQ(out[0].addr, "10.0.0.1");
            EXPECT_EQ(out[0].family, "inet");
        } else {
            EXPECT_EQ(answer, Answer::kFailed) << name;
        }
    }
    EXPECT_LE(g_gate.Read(&Gate::mostInside), 3);
    EXPECT_EQ(lookup.WorkerCount(), 3);
    EXPECT_EQ(g_gate.Read(&Gate::calls), 200);
}

TEST(HostLookup, LetterCasesShareOneRequestAndAnswersStay) {
    g_gate.Reset(false);  // shut until both spellings have asked: an open gate could answer between the two polls
    HostLookup lookup(GatedOptions());
    EXPECT_EQ(lookup.Poll("ok-Host", 7, nullptr), Answer::kPending);
    EXPECT_EQ(lookup.Poll("OK-HOST", 7, nullptr), Answer::kPending);
    g_gate.Open();
    std::vector<HostAddress> first, again;
    ASSERT_EQ(Await(lookup, "ok-host", &first), Answer::kResolved);
    ASSERT_EQ(lookup.Poll("Ok-hosT", 7, &again), Answer::kResolved);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again.back().addr, first.back().addr);
    EXPECT_EQ(g_gate.Read(&Gate::calls), 1);
    // Resolved as first asked; only A-Z fold.
    EXPECT_EQ(g_gate.hosts, std::vector<std::string>{"ok-Host"});
}

TEST(HostLookup, AtMostSixteenAddresses) {
    g_gate.Reset(true);
    HostLookup lookup(GatedOptions());
    std::vector<HostAddress> out;
    ASSERT_EQ(Await(lookup, "ok-a-very-long-name-with-many-addresses", &out), Answer::kResolved);
    EXPECT_EQ(out.size(), size_t(kelo::kMaxHostAddresses));
    EXPECT_EQ(out[15].addr, "10.0.0.16");
}

TEST(HostLookup, AFailingNameIsAnsweredOnceThenResolvedAgainAtMostOncePerInterval) {
    g_gate.Reset(true);
    HostLookup::Options options = GatedOptions();
    options.retrySeconds = 0.2;
    HostLookup lookup(options);
    ASSERT_EQ(Await(lookup, "no-such"), Answer::kFailed);
    EXPECT_EQ(lookup.ResolutionCount(), 1);
    // A tight loop for 0.5 s: a new request after each nil, each due 0.2 s after the one before.
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500))
        if (lookup.Poll("no-such", 7, nullptr) == Answer::kFailed) ++failures;
    const int resolutions = lookup.ResolutionCount();
    EXPECT_GE(resolutions, 2);
    EXPECT_LE(resolutions, 4);  // due at 0, 0.2, 0.4 s (and 0.6 s on a slow machine)
    // Each finished resolution but the first was answered nil exactly once; the last may still be running.
    EXPECT_GE(failures, resolutions - 2);
    EXPECT_LE(failures, resolutions - 1);
}

TEST(HostLookup, OverlongOrZeroByteNamesFailWithoutAWorker) {
    g_gate.Reset(true);
    HostLookup lookup(GatedOptions());
    const std::string longName(kelo::kMaxHostNameLength + 1, 'a');
    const std::string zero("local\0host", 10);
    for (const std::string& name : {longName, zero}) {
        EXPECT_EQ(lookup.Poll(name.data(), name.size(), nullptr), Answer::kPending);
        EXPECT_EQ(lookup.Poll(name.data(), name.size(), nullptr), Answer::kFailed);
    }
    EXPECT_EQ(lookup.WorkerCount(), 0);
    EXPECT_EQ(g_gate.Read(&Gate::calls), 0);
}

TEST(HostLookup, DestructionAbandonsAResolutionThatDoesNotReturnInTime) {
    g_gate.Reset(false);
    const int returnedBefore = g_returned;
    std::chrono::steady_clock::time_point start;
    {
        HostLookup::Options options = GatedOptions();
        options.exitWaitSeconds = 0.05;
        HostLookup lookup(options);
        lookup.Poll("ok-stuck", 8, nullptr);
        lookup.Poll("ok-queued-1", 11, nullptr);
        lookup.Poll("ok-queued-2", 11, nullptr);
        lookup.Poll("ok-queued-3", 11, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g_gate.Read(&Gate::calls) < 3 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Three workers are inside the resolver and one request was never started.
        start = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The abandoned workers still own their records: letting them finish now touches nothing freed.
    g_gate.Open();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_returned - returnedBefore < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_returned - returnedBefore, 3);
    EXPECT_EQ(g_gate.Read(&Gate::calls), 3);
    // Give the workers time to leave before the process checks its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(HostLookup, DestructionJoinsIdleWorkers) {
    g_gate.Reset(true);
    auto lookup = std::make_unique<HostLookup>(GatedOptions());
    ASSERT_EQ(Await(*lookup, "ok-a"), Answer::kResolved);
    const auto start = std::chrono::steady_clock::now();
    lookup.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ResolveHostAddresses, NumericAndReservedNames) {
    HostAddress out[kelo::kMaxHostAddresses];
    ASSERT_EQ(kelo::ResolveHostAddresses("127.0.0.1", out, kelo::kMaxHostAddresses), 1);
    EXPECT_EQ(out[0].family, "inet");
    EXPECT_EQ(out[0].addr, "127.0.0.1");
    ASSERT_EQ(kelo::ResolveHostAddresses("::1", out, kelo::kMaxHostAddresses), 1);
    EXPECT_EQ(out[0].family, "inet6");
    EXPECT_EQ(out[0].addr, "::1");
    EXPECT_EQ(kelo::ResolveHostAddresses("no-such-host.invalid", out, kelo::kMaxHostAddresses), 0);
    EXPECT_EQ(kelo::ResolveHostAddresses("", out, kelo::kMaxHostAddresses), 0);
    EXPECT_EQ(kelo::ResolveHostAddresses("127.0.0.1", out, 0), 0);
}

}  // namespace
