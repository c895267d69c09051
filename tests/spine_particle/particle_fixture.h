#pragma once
// Particle configurations written into a scratch resource directory, read through fresh JSON and texture managers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace particle_test {

// A configuration's keys, each with its JSON text ("100", "true", "\"a.png\"").
using Keys = std::map<std::string, std::string>;

// Gravity mode, 100 particles living 2 s (50 per second), endless, opaque white, size 8, no texture; overrides
// replace or add keys, an empty value drops the key.
std::string ConfigText(const Keys& overrides = {});

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the configuration under the resource directory and returns its relative path.
    std::string Write(const std::string& relative, const Keys& overrides = {});
    spine::Emitter* Make(const Keys& overrides = {}, bool checkTexture = false);

    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    std::unique_ptr<kelo::ScopedContext> scope_;
    std::unique_ptr<JsonMgr> json_;
    std::unique_ptr<TextureMgr> textures_;
    int made_ = 0;
};

}  // namespace particle_test
