#include "modules/spine/particle/emitter.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/resource_controller.h"
#include "modules/spine/particle/particle_object.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"

namespace spine {

namespace {

// A value in [-1, 1) from the process's C generator.
inline float Random11() { return static_cast<float>(std::rand()) / 2147483648.0f * 2.0f - 1.0f; }

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

Emitter::Emitter() {
    setScaleXY(1.0f, -1.0f);
    ++liveCount;
}

Emitter::~Emitter() {
    --liveCount;
    SetRegistered(false);
    if (luaState) ClearEmitterTable(luaState, this);
    FreePool();
    if (texture != 0) {
        if (TextureMgr* textures = TextureMgr::GetInstance()) textures->Release(texture);
        texture = 0;
    }
}

void Emitter::FreePool() {
    if (particles) {
        for (uint32_t i = 0; i < particleCount; ++i) {
            delete particles[i].subEmitter;
            particles[i].subEmitter = nullptr;
        }
        std::free(particles);
    }
    particles = nullptr;
    particleCount = 0;
    poolSize = 0;
}

void Emitter::Release() { delete this; }

Emitter* Emitter::Create(const char* path, bool checkTexture) {
    if (!path) return nullptr;
    Emitter* e = new (std::nothrow) Emitter();
    if (!e) return nullptr;
    if (!e->Load(path, checkTexture)) {
        delete e;
        return nullptr;
    }
    return e;
}

bool Emitter::NestingAllows(const std::string& path) const {
    if (depth + 1 > kMaxNesting) return false;
    for (const Emitter* e = this; e; e = e->owner) {
        if (zelk::NameEqualsNoCase(e->configPath.c_str(), path.c_str())) return false;
    }
    return true;
}

Emitter* Emitter::CreateNested(const std::string& path, const Emitter* owner, bool checkTexture) {
    if (!owner->NestingAllows(path)) return nullptr;
    Emitter* e = new (std::nothrow) Emitter();
    if (!e) return nullptr;
    e->owner = owner;
    e->depth = owner->depth + 1;
    if (!e->Load(path.c_str(), checkTexture)) {
        delete e;
        return nullptr;
    }
    return e;
}

bool Emitter::Load(const char* path, bool checkTexture) {
    JsonMgr* documents = JsonMgr::GetInstance();
    if (!path || !documents) return false;
    configPath = path;
    // The entry stays acquired for the life of the program, so the parsed document stays cached; one reference per
    // name is enough however often it is loaded.
    JsonMgr::HandleType handle = documents->Acquire(path, 0u);
    if (JsonMgr::Entry* entry = documents->GetEntry(handle)) {
        if (entry->references > 1) {
            JsonMgr::HandleType extra = handle;
            documents->Release(extra);
        }
    }
    const JsonDocument* document = documents->Get(handle);
    if (!document || document->HasParseError() || !document->IsObject()) return false;
    if (!ReadConfig(*document, path)) return false;

    treeParticles = owner ? owner->treeParticles * (poolSize ? poolSize : 1) : (poolSize ? poolSize : 1);
    if (treeParticles > kMaxTreeParticles) return false;
    if (!checkTexture) return true;

    if (texture != 0) {
        TextureMgr* textures = TextureMgr::GetInstance();
        if (!textures) return false;
        textures->Get(texture);
        return textures->GetTexture(TextureMgr::HandleType(texture)) != nullptr;
    }
    if (!subConfig) return texturePath.empty();  // a PNG that gave no texture entry fails; no texture name passes
    // The nested configuration must load itself, texture and all.
    Emitter* nested = CreateNested(texturePath, this, true);
    delete nested;
    return nested != nullptr;
}

bool Emitter::SetTotalParticles(double n) {
    if (!(n >= 0.0) || n > static_cast<double>(kMaxParticles)) return false;
    const uint32_t count = static_cast<uint32_t>(n);
    Particle* pool = static_cast<Particle*>(std::calloc(count ? count : 1, sizeof(Particle)));
    if (!pool) return false;
    FreePool();
    particles = pool;
    maxParticles = count;
    poolSize = count;
    active = 1;
    positionType = 0;
    emitterType = 0;
    blendSource = 1;
    blendDestination = 771;
    return true;
}

void Emitter::setTexture(uint32_t handle) {
    if (handle == texture) return;
    if (texture != 0) {
        if (TextureMgr* textures = TextureMgr::GetInstance()) textures->Release(texture);
    }
    texture = handle;
}

bool Emitter::TryAddParticle() {
    const uint32_t limit = maxParticles < poolSize ? maxParticles : poolSize;
    if (particleCount >= limit) return false;
    InitParticle(particles[particleCount]);
    ++particleCount;
    return true;
}

void Emitter::InitParticle(Particle& p) {
    p.timeToLive = std::fmax(0.0f, life + lifeVariance * Random11());
    p.age = 0.0f;
    p.spawnMatrixTaken = 0;

    p.subEmitter = nullptr;
    if (subConfig) {
        Emitter* sub = CreateNested(texturePath, this, false);
        if (sub) {
            sub->setScaleXY(1.0f, -1.0f);
            sub->setRotation(0.0f);
            sub->setPosition(0.0f, 0.0f);
            sub->setPositionType(0);
        }
        p.subEmitter = sub;
    }

    p.x = spawnCentre[0] + positionVariance[0] * Random11();
    p.y = spawnCentre[1] + positionVariance[1] * Random11();

    float start[4], end[4];
    for (int i = 0; i < 4; ++i) start[i] = Clamp01(startColour[i] + startColourVariance[i] * Random11());
    for (int i = 0; i < 4; ++i) end[i] = Clamp01(endColour[i] + endColourVariance[i] * Random11());
    for (int i = 0; i < 4; ++i) {
        p.colour[i] = start[i];
        p.colourDelta[i] = (end[i] - start[i]) / p.timeToLive;
    }

    p.size = std::fmax(0.0f, startSize + startSizeVariance * Random11());
    if (endSize == -1.0f) {
        p.sizeDelta = 0.0f;
    } else {
        const float finish = std::fmax(0.0f, endSize + endSizeVariance * Random11());
        p.sizeDelta = (finish - p.size) / p.timeToLive;
    }

    const float spinStart = startSpin + startSpinVariance * Random11();
    const float spinEnd = endSpin + endSpinVariance * Random11();
    p.rotation = spinStart;
    p.rotationDelta = (spinEnd - spinStart) / p.timeToLive;

    const float a = angle + angleVariance * Random11();
    if (emitterType != 0) {
        p.radius = startRadius + startRadiusVariance * Random11();
        const float r = Random11();
        p.radiusDelta = endRadius == -1.0f ? 0.0f : (endRadius + endRadiusVariance * r - p.radius) / p.timeToLive;
        p.angle = a;
        p.angularSpeed = rotatePerSecond + rotatePerSecondVariance * Random11();
    } else {
        const float v = speed + speedVariance * Random11();
        p.directionX = std::cos(a) * v;
        p.directionY = std::sin(a) * v;
        p.radialAccel = radialAccel + radialAccelVariance * Random11();
        p.tangentialAccel = tangentialAccel + tangentialAccelVariance * Random11();
        if (rotationIsDir) p.rotation = -std::atan2(p.directionY, p.directionX);
    }
}

bool Emitter::update(float dt) {
    if (active && emissionRate != 0.0f) {
        const uint32_t limit = maxParticles < poolSize ? maxParticles : poolSize;
        if (particleCount < limit) {
            const float rate = 1.0f / emissionRate;
            emitCounter += dt;
            while (emitCounter > rate) {
                TryAddParticle();
                emitCounter -= rate;
                if (particleCount >= limit) break;
            }
        }
        elapsed += dt;
        if (duration >= 0.0f && elapsed > duration) {
            active = 0;
            elapsed = duration;
            emitCounter = 0.0f;
        }
    }

    particleIndex = 0;
    while (particleIndex < particleCount) {
        Particle& p = particles[particleIndex];
        p.age += dt;
        if (p.age >= p.timeToLive) {
            delete p.subEmitter;
            p.subEmitter = nullptr;
            const uint32_t last = particleCount - 1;
            if (particleIndex != last) p = particles[last];
            particles[last].subEmitter = nullptr;
            --particleCount;
            continue;
        }
        if (p.subEmitter) p.subEmitter->update(dt);
        if (emitterType != 0) {
            p.angle += p.angularSpeed * dt;
            p.radius += p.radiusDelta * dt;
            p.x = std::cos(p.angle) * p.radius;
            p.y = std::sin(p.angle) * p.radius;
        } else {
            float rx = 0.0f, ry = 0.0f;
            const float length = std::sqrt(p.x * p.x + p.y * p.y);
            if (length > 1.1920929e-07f) {
                rx = p.x / length;
                ry = p.y / length;
            } else if (p.x != 0.0f || p.y != 0.0f) {
                rx = 1.0f;
            }
            const float tx = -ry, ty = rx;
            const float ax = gravity[0] + rx * p.radialAccel + tx * p.tangentialAccel;
            const float ay = gravity[1] + ry * p.radialAccel + ty * p.tangentialAccel;
            p.directionX += ax * dt;
            p.directionY += ay * dt;
            p.x += p.directionX * dt;
            p.y += p.directionY * dt;
        }
        for (int i = 0; i < 4; ++i) p.colour[i] += p.colourDelta[i] * dt;
        p.size = std::fmax(0.0f, p.size + p.sizeDelta * dt);
        p.rotation += p.rotationDelta * dt;
        ++particleIndex;
    }

    if (particleCount > 0 || active) return true;
    if (autoRemove) delete this;
    return false;
}

void Emitter::Reset() {
    active = 1;
    elapsed = 0.0f;
    for (uint32_t i = 0; i < particleCount; ++i) particles[i].age = particles[i].timeToLive;
}

void Emitter::Stop() {
    active = 0;
    elapsed = duration;
    emitCounter = 0.0f;
}

}  // namespace spine
