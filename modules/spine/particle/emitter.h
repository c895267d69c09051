#pragma once
// The particle system: configured from a particle-designer JSON file, emits at a fixed rate, moves particles in
// gravity or radius mode, blends their colour, size and spin over their lives and draws them as textured quads into
// the textured batch. A configuration whose texture is not a PNG names another configuration instead: every
// particle then carries an emitter of its own, drawn in its place.
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "engine/render_state.h"
#include "modules/spine/particle/base_emitter.h"
#include "lua/lua_ref.h"

namespace spine {

class Emitter;

struct Particle {
    float x, y;
    float colour[4];
    float colourDelta[4];
    float size, sizeDelta;
    float rotation, rotationDelta;
    float age;
    float timeToLive;
    float spawnMatrix[9];
    uint8_t spawnMatrixTaken;
    Emitter* subEmitter;  // owned
    float directionX, directionY;
    float radialAccel, tangentialAccel;
    float angle, angularSpeed;
    float radius, radiusDelta;
};

class Emitter : public BaseEmitter {
public:
    // Largest pool a configuration may ask for.
    static constexpr uint32_t kMaxParticles = 65536;
    // Particles of all emitters nested in one particle tree together: a sub-emitter whose pool would pass it is
    // not made.
    static constexpr uint64_t kMaxTreeParticles = 1u << 20;
    // Deepest chain of configurations naming configurations.
    static constexpr int32_t kMaxNesting = 4;
    // Quads of one batch command: its indices are 16 bits wide.
    static constexpr uint32_t kQuadsPerCommand = 16384;

    Emitter();
    ~Emitter() override;  // frees the pool with every live sub-emitter

    // A loaded emitter, or null when the configuration cannot be loaded.
    static Emitter* Create(const char* path, bool checkTexture);
    bool Load(const char* path, bool checkTexture);
    // The document's top-level object; false for another emitter type, a bad pool size or no memory.
    bool ReadConfig(const rapidjson::Document& document, const char* path);
    // Replaces the pool with n zeroed particles; false for a size outside 0..kMaxParticles or no memory.
    bool SetTotalParticles(double n);
    bool TryAddParticle();
    void InitParticle(Particle& p);

    void render(const kelo::RenderState& parentState, const kelo::RenderState& ownState, const kelo::RenderState& state,
                kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ) override;
    bool update(float dt) override;

    // Deletes the emitter (and with it every sub-emitter).
    void Release();

    // Script controls.
    void Reset();  // emitting again from elapsed 0; live particles die at the next update
    void Stop();   // no more emission; live particles finish their lives
    int32_t PushToLua(lua_State* L);

    virtual int32_t getIntValue() const { return intValue; }
    virtual void setIntValue(int32_t v) { intValue = v; }
    virtual uint32_t getParticleCount() const { return particleCount; }
    virtual float getDuration() const { return duration; }
    virtual void setDuration(float v) { duration = v; }
    virtual const float* getSourcePosition() const { return spawnCentre; }
    virtual void setSourcePosition(const float* v) { spawnCentre[0] = v[0], spawnCentre[1] = v[1]; }
    virtual const float* getPosVar() const { return positionVariance; }
    virtual void setPosVar(const float* v) { positionVariance[0] = v[0], positionVariance[1] = v[1]; }
    virtual float getLife() const { return life; }
    virtual void setLife(float v) { life = v; }
    virtual float getLifeVar() const { return lifeVariance; }
    virtual void setLifeVar(float v) { lifeVariance = v; }
    virtual float getAngle() const { return angle; }
    virtual void setAngle(float v) { angle = v; }
    virtual float getAngleVar() const { return angleVariance; }
    virtual void setAngleVar(float v) { angleVariance = v; }
    virtual float getSmoothStart() const { return smoothStart; }
    virtual void setSmoothStart(float v) { smoothStart = v; }
    virtual float getStartSize() const { return startSize; }
    virtual void setStartSize(float v) { startSize = v; }
    virtual float getStartSizeVar() const { return startSizeVariance; }
    virtual void setStartSizeVar(float v) { startSizeVariance = v; }
    virtual float getEndSize() const { return endSize; }
    virtual void setEndSize(float v) { endSize = v; }
    virtual float getEndSizeVar() const { return endSizeVariance; }
    virtual void setEndSizeVar(float v) { endSizeVariance = v; }
    virtual const float* getStartColor() const { return startColour; }
    virtual void setStartColor(const float* v) { Copy4(startColour, v); }
    virtual const float* getStartColorVar() const { return startColourVariance; }
    virtual void setStartColorVar(const float* v) { Copy4(startColourVariance, v); }
    virtual const float* getEndColor() const { return endColour; }
    virtual void setEndColor(const float* v) { Copy4(endColour, v); }
    virtual const float* getEndColorVar() const { return endColourVariance; }
    virtual void setEndColorVar(const float* v) { Copy4(endColourVariance, v); }
    virtual float getStartSpin() const { return startSpin; }
    virtual void setStartSpin(float v) { startSpin = v; }
    virtual float getStartSpinVar() const { return startSpinVariance; }
    virtual void setStartSpinVar(float v) { startSpinVariance = v; }
    virtual float getEndSpin() const { return endSpin; }
    virtual void setEndSpin(float v) { endSpin = v; }
    virtual float getEndSpinVar() const { return endSpinVariance; }
    virtual void setEndSpinVar(float v) { endSpinVariance = v; }
    virtual float getEmissionRate() const { return emissionRate; }
    virtual void setEmissionRate(float v) { emissionRate = v; }
    virtual uint32_t getTotalParticles() const { return maxParticles; }
    // Emission stays within the pool whatever is set here.
    virtual void setTotalParticles(uint32_t v) { maxParticles = v; }
    virtual uint32_t getTexture() const { return texture; }
    // A different handle releases the old one; the new one is stored without a reference of its own.
    virtual void setTexture(uint32_t handle);
    virtual int32_t getPositionType() const { return positionType; }
    virtual void setPositionType(int32_t v) { positionType = v; }
    virtual int32_t getEmitterType() const { return emitterType; }
    virtual void setEmitterType(int32_t v) { emitterType = v; }

    // Observers.
    // Emitters alive in the process (sub-emitters included).
    static uint32_t LiveCount() { return liveCount; }
    const Particle* Particles() const { return particles; }
    uint32_t PoolSize() const { return poolSize; }
    float Elapsed() const { return elapsed; }
    float EmitCounter() const { return emitCounter; }
    bool IsActive() const { return active != 0; }
    const std::string& TexturePath() const { return texturePath; }
    const std::string& ConfigPath() const { return configPath; }
    // The texture path names a configuration for the particles' own emitters.
    bool HasSubEmitters() const { return subConfig; }
    int32_t BlendSource() const { return blendSource; }
    int32_t BlendDestination() const { return blendDestination; }
    bool RotationIsDirection() const { return rotationIsDir != 0; }
    const float* Gravity() const { return gravity; }

private:
    static void Copy4(float* to, const float* from) {
        for (int i = 0; i < 4; ++i) to[i] = from[i];
    }
    // A loaded emitter for a particle of owner (or for owner's texture check), or null.
    static Emitter* CreateNested(const std::string& path, const Emitter* owner, bool checkTexture);
    // Refuses a sub-emitter configuration already on the chain of emitters above it, or past the nesting limit.
    bool NestingAllows(const std::string& path) const;
    void FreePool();
    void RenderQuads(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                     const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ);
    void RenderSubEmitters(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                           const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ);
    // Applies the position type to a particle's matrix.
    void PlaceParticle(Particle& p, float* matrix, const kelo::RenderState& parentState,
                       const kelo::RenderState& ownState, const kelo::RenderState& state) const;

    float elapsed = 0.0f;
    float gravity[2] = {0, 0};
    float speed = 0.0f, speedVariance = 0.0f;
    float tangentialAccel = 0.0f, tangentialAccelVariance = 0.0f;
    float radialAccel = 0.0f, radialAccelVariance = 0.0f;
    uint8_t rotationIsDir = 0;
    float startRadius = 0.0f, startRadiusVariance = 0.0f;
    float endRadius = 0.0f, endRadiusVariance = 0.0f;
    float rotatePerSecond = 0.0f, rotatePerSecondVariance = 0.0f;
    Particle* particles = nullptr;
    float emitCounter = 0.0f;
    uint32_t particleIndex = 0;
    int32_t intValue = 0;
    uint32_t poolSize = 0;
    uint8_t active = 1;
    uint32_t particleCount = 0;
    float duration = 0.0f;
    float spawnCentre[2] = {0, 0};
    float positionVariance[2] = {0, 0};
    float life = 0.0f, lifeVariance = 0.0f;
    float angle = 0.0f, angleVariance = 0.0f;
    float smoothStart = 0.0f;
    float startSize = 0.0f, startSizeVariance = 0.0f, endSize = 0.0f, endSizeVariance = 0.0f;
    float startColour[4] = {0, 0, 0, 0}, startColourVariance[4] = {0, 0, 0, 0};
    float endColour[4] = {0, 0, 0, 0}, endColourVariance[4] = {0, 0, 0, 0};
    float startSpin = 0.0f, startSpinVariance = 0.0f, endSpin = 0.0f, endSpinVariance = 0.0f;
    float emissionRate = 0.0f;
    uint32_t maxParticles = 0;
    uint32_t texture = 0;
    int32_t positionType = 0;
    int32_t emitterType = 0;
    int32_t blendSource = 1, blendDestination = 771;
    std::string texturePath;
    lua_State* luaState = nullptr;  // main thread of the state that has a box of it

    // Beyond the fields above: what the sound behaviour needs.
    std::string configPath;
    bool subConfig = false;
    const Emitter* owner = nullptr;  // the emitter whose particle carries this one
    int32_t depth = 0;               // 0 for a top-level emitter
    uint64_t treeParticles = 0;      // pool sizes multiplied down the chain of owners
    static inline uint32_t liveCount = 0;
};

}  // namespace spine
