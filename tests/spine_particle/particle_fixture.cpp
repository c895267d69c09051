/*
 * Turns a base particle configuration plus per-test overrides into JSON text, and gives each test
 * a scratch resource directory that is read through its own platform context and its own JSON and
 * texture managers. ConfigText merges and serialises the keys, Write stores that text under the
 * directory, and Make writes a freshly named file and creates an emitter from it. SetUp creates
 * the context before the managers, and TearDown releases the managers first and the context last.
 */
#include "tests/spine_particle/particle_fixture.h"

#include <cstdlib>

namespace particle_test {

std::string ConfigText(const Keys& overrides) {
    Keys keys = {
        {"maxParticles", "100"},    {"particleLifespan", "2"},
        {"duration", "-1"},         {"emitterType", "0"},
        {"startColorRed", "1"},     {"startColorGreen", "1"},
        {"startColorBlue", "1"},    {"startColorAlpha", "1"},
        {"finishColorRed", "1"},    {"finishColorGreen", "1"},
        {"finishColorBlue", "1"},   {"finishColorAlpha", "1"},
        {"startParticleSize", "8"}, {"finishParticleSize", "8"},
        {"blendFuncSource", "1"},   {"blendFuncDestination", "771"},
    };
    for (const auto& [key, value] : overrides) {
        if (value.empty()) {
            keys.erase(key);
        } else {
            keys[key] = value;
        }
    }
    std::string text = "{";
    // std::map iterates in key order, so the keys come out sorted. Values are copied in as they
    // are, which is why string values carry their own quotes.
    for (const auto& [key, value] : keys) {
        if (text.size() > 1) text += ",";
        text += "\"" + key + "\":" + value;
    }
    return text + "}";
}

void ParticleTest::SetUp() {
    platform_.resourceDir = dir_.path();
    scope_ = std::make_unique<kelo::ScopedContext>(&platform_);
    json_ = std::make_unique<JsonMgr>(64);
    textures_ = std::make_unique<TextureMgr>(64);
    std::srand(7);
}

void ParticleTest::TearDown() {
    textures_.reset();
    json_.reset();
    scope_.reset();
}

std::string ParticleTest::Write(const std::string& relative, const Keys& overrides) {
    dir_.Write(relative, ConfigText(overrides));
    return relative;
}

spine::Emitter* ParticleTest::Make(const Keys& overrides, bool checkTexture) {
    // Each configuration gets a name of its own: documents stay cached by name.
    const std::string path = Write("fx/made" + std::to_string(made_++) + ".json", overrides);
    return spine::Emitter::Create(path.c_str(), checkTexture);
}

}  // namespace particle_test
