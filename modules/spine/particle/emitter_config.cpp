// Reading a particle-designer configuration into an emitter. Every key is looked up in the top-level object; an
// absent key, or one that is not a number, reads as 0. Angles come in degrees and are kept in radians.
#include <cstring>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "platform/render/texture_manager.h"
#include "lua/lua_args.h"

namespace spine {

namespace {

constexpr float kRadiansPerDegree = 3.1415927f / 180.0f;

const rapidjson::Value* Member(const rapidjson::Document& d, const char* key) {
    auto it = d.FindMember(key);
    return it == d.MemberEnd() ? nullptr : &it->value;
}

float Number(const rapidjson::Document& d, const char* key) {
    const rapidjson::Value* v = Member(d, key);
    return v && v->IsNumber() ? kelo::narrowToFloat(v->GetDouble()) : 0.0f;
}

// Integer fields go through float32 first, then truncate toward zero (NaN and overflow saturate).
int32_t Integer(const rapidjson::Document& d, const char* key) { return kelo::saturateToInt32(Number(d, key)); }

float Degrees(const rapidjson::Document& d, const char* key) { return Number(d, key) * kRadiansPerDegree; }

bool ContainsPngNoCase(const std::string& name) {
    static const char kPng[] = ".png";
    if (name.size() < 4) return false;
    for (size_t i = 0; i + 4 <= name.size(); ++i) {
        size_t k = 0;
        while (k < 4) {
            char c = name[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kPng[k]) break;
            ++k;
        }
        if (k == 4) return true;
    }
    return false;
}

}  // namespace

bool Emitter::ReadConfig(const rapidjson::Document& d, const char* path) {
    if (!d.IsObject()) return false;
    if (!SetTotalParticles(static_cast<double>(Number(d, "maxParticles")))) return false;

    angle = Degrees(d, "angle");
    angleVariance = Degrees(d, "angleVariance");

    duration = Number(d, "duration");
    blendSource = Integer(d, "blendFuncSource");
    blendDestination = Integer(d, "blendFuncDestination");
    if (Member(d, "blendFuncSource") && Member(d, "blendFuncDestination") && blendSource == 770 &&
        blendDestination == 1) {
        blendType = 1;
        dirty = 1;
    }

    static const char* const kStart[4] = {"startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha"};
    static const char* const kStartVar[4] = {"startColorVarianceRed", "startColorVarianceGreen",
                                             "startColorVarianceBlue", "startColorVarianceAlpha"};
    static const char* const kEnd[4] = {"finishColorRed", "finishColorGreen", "finishColorBlue", "finishColorAlpha"};
    static const char* const kEndVar[4] = {"finishColorVarianceRed", "finishColorVarianceGreen",
                                           "finishColorVarianceBlue", "finishColorVarianceAlpha"};
    for (int i = 0; i < 4; ++i) {
        startColour[i] = Number(d, kStart[i]);
        startColourVariance[i] = Number(d, kStartVar[i]);
        endColour[i] = Number(d, kEnd[i]);
        endColourVariance[i] = Number(d, kEndVar[i]);
    }
    startSize = Number(d, "startParticleSize");
    startSizeVariance = Number(d, "startParticleSizeVariance");
    endSize = Number(d, "finishParticleSize");
    endSizeVariance = Number(d, "finishParticleSizeVariance");

    setPosition(Number(d, "sourcePositionx"), Number(d, "sourcePositiony"));
    positionVariance[0] = Number(d, "sourcePositionVariancex");
    positionVariance[1] = Number(d, "sourcePositionVariancey");

    startSpin = Degrees(d, "rotationStart");
    startSpinVariance = Degrees(d, "rotationStartVariance");
    endSpin = Degrees(d, "rotationEnd");
    endSpinVariance = Degrees(d, "rotationEndVariance");

    emitterType = Integer(d, "emitterType");
    if (emitterType == 1) {
        startRadius = Number(d, "maxRadius");
        startRadiusVariance = Number(d, "maxRadiusVariance");
        endRadius = Number(d, "minRadius");
        endRadiusVariance = 0.0f;
        rotatePerSecond = Degrees(d, "rotatePerSecond");
        rotatePerSecondVariance = Degrees(d, "rotatePerSecondVariance");
    } else if (emitterType == 0) {
        gravity[0] = Number(d, "gravityx");
        gravity[1] = Number(d, "gravityy");
        speed = Number(d, "speed");
        speedVariance = Number(d, "speedVariance");
        radialAccel = Number(d, "radialAcceleration");
        radialAccelVariance = Number(d, "radialAccelVariance");
        tangentialAccel = Number(d, "tangentialAcceleration");
        tangentialAccelVariance = Number(d, "tangentialAccelVariance");
        const rapidjson::Value* dir = Member(d, "rotationIsDir");
        rotationIsDir = dir && dir->IsTrue() ? 1 : 0;
    } else {
        return false;
    }

    life = Number(d, "particleLifespan");
    lifeVariance = Number(d, "particleLifespanVariance");
    emissionRate = static_cast<float>(maxParticles) / life;

    const rapidjson::Value* name = Member(d, "textureFileName");
    const std::string file = name && name->IsString() ? std::string(name->GetString(), name->GetStringLength()) : "";
    setTexture(0);
    subConfig = false;
    texturePath.clear();
    if (file.empty()) return true;  // no texture and no sub-emitter: the particles draw nothing

    const std::string config = path ? path : "";
    const size_t cut = config.find_last_of("/\\");
    texturePath = (cut == std::string::npos ? config : config.substr(0, cut)) + "/" + file;
    if (ContainsPngNoCase(file)) {
        if (TextureMgr* textures = TextureMgr::GetInstance()) {
            const TextureParams none{};
            setTexture(textures->Acquire(texturePath.c_str(), none));
        }
    } else {
        subConfig = true;
    }
    return true;
}

}  // namespace spine
