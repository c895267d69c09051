/*
 * CMyContext is checked for opening files from mounted packages before the disk, fitting a canvas
 * to the screen by fit mode and touch scale, frame-rate and path settings, UUID format, and
 * logging. Package mounts and the host viewport are global state, so each test that sets them
 * undoes them at its end.
 */
#include "platform/host/my_context.h"
#include "engine/base_file.h"
#include "platform/package/package_writer.h"
#include "platform/package/tiny_file_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

TEST(MyContext, OpenFileReadsPackagesAndDisk) {
    kelo_test::TempDir dir;
    dir.Write("script/main.lua", "disk");
    dir.Write("extra.txt", "extra");
    PackageWriter writer;
    std::string error;
    // The package entry has the same name as a disk file, so reading "pkg" shows that the package
    // is searched first.
    ASSERT_TRUE(writer.Add("script/main.lua", {'p', 'k', 'g'}, true, &error));
    ASSERT_TRUE(writer.WriteFile(dir.Join("bpk.dat"), &error));

    CMyContext context;
    context.SetResourcePath(dir.path());
    EXPECT_EQ(context.GetResourcePath(), dir.path());
    // Mounting a file that does not exist fails and mounts nothing.
    EXPECT_FALSE(context.MountPackage(dir.Join("none.dat").c_str(), 0));
    ASSERT_TRUE(context.MountPackage(dir.Join("bpk.dat").c_str(), 0));
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {{"script/main.lua", "pkg"}, {"extra.txt", "extra"}, {"absent.txt", nullptr}};
    for (const auto& c : cases) {
        std::unique_ptr<zelk::IBaseFile> file(context.OpenFile(c.path, kelo::kOpenRead));
        ASSERT_EQ(file != nullptr, c.expected != nullptr) << c.path;
        if (!file) continue;
        std::string text(size_t(file->GetSize()), '\0');
        file->Read(text.data(), uint32_t(text.size()));
        EXPECT_EQ(text, c.expected);
    }
    // Mounts are global, so bpk.dat would otherwise still be searched by later tests.
    UnmountAllPackages();
}

TEST(MyContext, FitCanvasOnAWideScreen) {
    CMyContext context;
    context.SetScreenSize(1136, 640);
    const kelo::Rect canvas{0, 0, 960, 640};
    const struct {
        uint32_t mode;
        float w, h;
    } cases[] = {
        {1, 1136, 640}, {2, 960, 640 * 960.0f / 1136}, {3, 960, 640 * 960.0f / 1136}, {4, 1136, 640}, {0, 960, 640}};
    for (const auto& c : cases) {
        const kelo::Rect r = context.FitCanvas(canvas, c.mode);
        EXPECT_FLOAT_EQ(r.width, c.w) << c.mode;
        EXPECT_FLOAT_EQ(r.height, c.h) << c.mode;
    }
    // A zero width falls back to the whole screen, as in the next test.
    const kelo::Rect whole = context.FitCanvas(kelo::Rect{0, 0, 0, 640}, 1);
    EXPECT_FLOAT_EQ(whole.width, 1136);
    EXPECT_FLOAT_EQ(whole.height, 640);

    SetHostViewport(kelo::Rect{0, 0, 1136, 640}, canvas);
    // The canvas is centred across the spare width: (1136 - 960) / 2 = 176.
    EXPECT_FLOAT_EQ(context.GetViewportOffset().x, 176);
    EXPECT_FLOAT_EQ(context.GetViewportOffset().y, 0);
    // This resets the global viewport so later tests start without one.
    SetHostViewport(kelo::Rect{}, kelo::Rect{});
}

TEST(MyContext, FitCanvasKeepsTheOriginScalesByTheTouchScaleAndFillsForAnEmptyCanvas) {
    CMyContext context;
    context.SetScreenSize(1136, 640);
    // The modes include 7, which lies outside 0..4. For every mode, a zero width or zero height
    // gives the whole screen, and the origin (5, 6) is dropped.
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 7u}) {
        for (const kelo::Rect& empty : {kelo::Rect{5, 6, 0, 640}, kelo::Rect{5, 6, 960, 0}}) {
            const kelo::Rect r = context.FitCanvas(empty, mode);
            EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}), (std::vector<float>{0, 0, 1136, 640})) << mode;
        }
    }
    context.SetTouchScale(kelo::Point{2.0f, 0.5f});
    const kelo::Rect r = context.FitCanvas(kelo::Rect{10, 20, 960, 640}, 1);
    // The origin is kept, and the touch scale multiplies the mode-1 screen size: 1136 * 2 = 2272
    // and 640 * 0.5 = 320.
    EXPECT_EQ((std::vector<float>{r.x, r.y, r.width, r.height}), (std::vector<float>{10, 20, 2272, 320}));
    // Mode 3 on a screen taller than the canvas's shape: the width fits, more of the height shows.
    context.SetTouchScale(kelo::Point{1.0f, 1.0f});
    context.SetScreenSize(640, 960);
    // The screen is 640 x 960 (aspect 0.667) and the canvas is 320 x 240 (aspect 1.333). The width
    // stays 320 and the height becomes 320 * 960 / 640 = 480.
    const kelo::Rect tall = context.FitCanvas(kelo::Rect{0, 0, 320, 240}, 3);
    EXPECT_FLOAT_EQ(tall.width, 320);
    EXPECT_FLOAT_EQ(tall.height, 480);
}

TEST(MyContext, FrameRateAndPaths) {
    CMyContext context;
    context.SetFrameRate(30);
    EXPECT_FLOAT_EQ(context.FrameInterval(), 1.0f / 30);
    context.SetFrameRate(-1);  // only zeroes the next delta time
    EXPECT_FLOAT_EQ(context.FrameInterval(), 1.0f / 30);
    // The zero-delta request is one-shot: the first take clears it.
    EXPECT_TRUE(context.TakeZeroDeltaRequest());
    EXPECT_FALSE(context.TakeZeroDeltaRequest());

    context.SetTempPath("/var/tmp");
    // The temp path gains a trailing slash, but the document path is stored as given.
    EXPECT_EQ(context.GetTempPath(), "/var/tmp/");
    context.SetDocumentPath("/docs");
    EXPECT_EQ(context.GetDocumentPath(), "/docs");
}

TEST(MyContext, UuidsAreUpperCaseAndFresh) {
    CMyContext context;
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = context.CreateUUID();
        ASSERT_EQ(id.size(), 36u);
        for (size_t k = 0; k < id.size(); ++k) {
            // Hyphens are expected at 8, 13, 18 and 23, the 8-4-4-4-12 layout. Every other
            // character must be a digit or an upper-case A-F.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(id[k], '-');
            else
                EXPECT_TRUE(std::isdigit(id[k]) || (id[k] >= 'A' && id[k] <= 'F')) << id;
        }
        seen.insert(id);
    }
    // All 50 must differ, so the set holds 50.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(MyContext, LogWritesTheTextAsData) {
    CMyContext context;
    testing::internal::CaptureStderr();
    // The "%d" and "%s" inside the argument must come out literally, so the argument is written as
    // text, not used as a format.
    context.Log("%s", "100%d %s");
    context.Log("%s", std::string(3000, 'L').c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    // The 3000-character message is cut to 1023 characters before its newline.
    EXPECT_EQ(out, "100%d %s\n" + std::string(1023, 'L') + "\n");
}

}  // namespace
