// Starting the shared audio manager on a worker thread, and how the engine turns a sound's path into a file path.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/audio_notifications.h"
#include "platform/media/cd_utilities.h"
#include "platform/media/simple_audio_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

// Polls the state until it is `wanted` or 10 s have passed; returns every distinct state seen, in order.
std::vector<int> WaitForState(int wanted) {
    std::vector<int> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int state = SimpleAudioEngine::sharedManagerState();
        if (seen.empty() || seen.back() != state) seen.push_back(state);
        if (state == wanted || std::chrono::steady_clock::now() > deadline) return seen;
        std::this_thread::yield();
    }
}

class AudioStartupTest : public ::testing::Test {
protected:
    void SetUp() override { kelo_test::UseNullAudioDriver(); }
    void TearDown() override {
        SimpleAudioEngine::end();
        SimpleAudioEngine::configure(kDefaultAudioManagerMode);
    }
    kelo::TestContext context;
    kelo::ScopedContext scope{&context};
};

TEST_F(AudioStartupTest, TheStateGoesFromNoneThroughInitialisingToReady) {
    ASSERT_EQ(SimpleAudioEngine::sharedManagerState(), 0);
    SimpleAudioEngine::initAsynchronously(kAMM_FxPlusMusic);
    const int first = SimpleAudioEngine::sharedManagerState();
    EXPECT_TRUE(first == 1 || first == 2) << first;
    std::vector<int> seen = WaitForState(2);
    seen.insert(seen.begin(), first);
    ASSERT_EQ(seen.back(), 2) << "the manager was not made within 10 s";
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << "the state went back";

    SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->audioManager()->mode(), kAMM_FxPlusMusic);
    EXPECT_TRUE(engine->soundEngine()->functioning());

    SimpleAudioEngine::end();
    EXPECT_EQ(SimpleAudioEngine::sharedManagerState(), 0);
    EXPECT_EQ(SimpleAudioEngine::existingEngine(), nullptr);
}

TEST_F(AudioStartupTest, ASecondStartOrAnyStartOnceReadyDoesNothing) {
    int posted = 0;
    const int token = AddAudioObserver(kCDN_AudioManagerInitialised, [&posted] { ++posted; });
    SimpleAudioEngine::initAsynchronously(kAMM_FxPlusMusic);
    // Still initialising (or just ready): neither a second worker nor a change of mode.
    SimpleAudioEngine::initAsynchronously(kAMM_FxOnly);
    ASSERT_EQ(WaitForState(2).back(), 2);
    SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->audioManager()->mode(), kAMM_FxPlusMusic);

    SimpleAudioEngine::initAsynchronously(kAMM_FxOnly);
    EXPECT_EQ(SimpleAudioEngine::sharedManagerState(), 2);
    EXPECT_EQ(SimpleAudioEngine::sharedEngine(), engine);
    EXPECT_EQ(engine->audioManager()->mode(), kAMM_FxPlusMusic);

    // The notice waits for the main thread and comes once.
    SimpleAudioEngine::postPendingInitialised();
    SimpleAudioEngine::postPendingInitialised();
    EXPECT_EQ(posted, 1);
    RemoveAudioObserver(token);
}

TEST_F(AudioStartupTest, EndJoinsAWorkerStillInitialising) {
    SimpleAudioEngine::initAsynchronously(kDefaultAudioManagerMode);
    // Whether the worker has finished or not, end() waits for it and leaves nothing behind.
    SimpleAudioEngine::end();
    EXPECT_EQ(SimpleAudioEngine::sharedManagerState(), 0);
    EXPECT_EQ(SimpleAudioEngine::existingEngine(), nullptr);

    // And a fresh start works after it.
    SimpleAudioEngine::initAsynchronously(kAMM_FxOnly);
    ASSERT_EQ(WaitForState(2).back(), 2);
    EXPECT_EQ(SimpleAudioEngine::existingEngine()->audioManager()->mode(), kAMM_FxOnly);
}

TEST_F(AudioStartupTest, SynchronousCreationIsReadyAtOnce) {
    SimpleAudioEngine::sharedEngine();
    EXPECT_EQ(SimpleAudioEngine::sharedManagerState(), 2);
}

TEST(CDUtilities, FullPathFromRelativePath) {
    kelo_test::TempDir bundle;
    bundle.Write("click.wav", "x");
    bundle.Write("sounds/music/theme.ogg", "x");
    bundle.Write("sounds/folder/inner.wav", "x");
    kelo::TestContext context;
    context.resourceDir = bundle.path();
    kelo::ScopedContext scope(&context);

    struct Case {
        std::string path, expected;
    };
    const std::string root = bundle.path();
    const Case cases[] = {
        {"/abs/elsewhere.wav", "/abs/elsewhere.wav"},       // absolute: as is, even when absent
        {"/", "/"},
        {"click.wav", root + "/click.wav"},                 // a file at the bundle's top
        {"sounds/music/theme.ogg", root + "/sounds/music/theme.ogg"},
        {"missing.wav", "missing.wav"},                     // not in the bundle: the path itself
        {"sounds/missing.ogg", "sounds/missing.ogg"},
        {"sounds/folder", "sounds/folder"},                 // a folder is not a resource
        {"sounds/", "sounds/"},                             // no last component
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDUtilities::fullPathFromRelativePath(c.path), c.expected) << "path \"" << c.path << "\"";
}

TEST(CDUtilities, WithoutAContextTheRelativePathStays) {
    kelo::ScopedContext scope(nullptr);
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath("click.wav"), "click.wav");
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath("/a/b.wav"), "/a/b.wav");
}

}  // namespace
