// kelo-particle: writes a particle configuration in the particle-designer JSON format the engine's emitters read.
//   kelo-particle OUT.json [KEY=VALUE...]
// Every key starts from a default (a small upward fountain of 8 px particles, endless, texture "spark.png"); each
// VALUE is JSON: a number, true or false, or a "quoted string". Angles are in degrees, times in seconds.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "tools/common/command_line.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "kelo-particle: %s\n", message.c_str());
    std::exit(1);
}

const char kUsage[] =
    "usage: kelo-particle OUT.json [KEY=VALUE...]\n"
    "VALUE is JSON: 12, 0.5, true, \"name.png\". Keys of the particle-designer format, for example\n"
    "maxParticles particleLifespan duration emitterType angle angleVariance speed gravityx gravityy\n"
    "startColorRed ... finishColorAlpha startParticleSize finishParticleSize blendFuncSource\n"
    "blendFuncDestination textureFileName maxRadius minRadius rotatePerSecond\n"
    "The configuration's y axis points up: angle 90 emits upwards and a negative gravityy pulls down.\n"
    "Without overrides: a small upward fountain of 8 px particles, endless, texture \"spark.png\".\n";

[[noreturn]] void Usage() {
    std::fputs(kUsage, stderr);
    std::exit(2);
}

const std::map<std::string, std::string>& Defaults() {
    static const std::map<std::string, std::string> keys = {
        {"maxParticles", "60"},
        {"particleLifespan", "1.5"},
        {"particleLifespanVariance", "0.3"},
        {"duration", "-1"},
        {"emitterType", "0"},
        {"angle", "90"},
        {"angleVariance", "25"},
        {"speed", "80"},
        {"speedVariance", "20"},
        {"gravityx", "0"},
        {"gravityy", "-60"},
        {"radialAcceleration", "0"},
        {"radialAccelVariance", "0"},
        {"tangentialAcceleration", "0"},
        {"tangentialAccelVariance", "0"},
        {"sourcePositionx", "0"},
        {"sourcePositiony", "0"},
        {"sourcePositionVariancex", "4"},
        {"sourcePositionVariancey", "0"},
        {"startColorRed", "1"},
        {"startColorGreen", "0.8"},
        {"startColorBlue", "0.3"},
        {"startColorAlpha", "1"},
        {"startColorVarianceRed", "0"},
        {"startColorVarianceGreen", "0.1"},
        {"startColorVarianceBlue", "0.1"},
        {"startColorVarianceAlpha", "0"},
        {"finishColorRed", "1"},
        {"finishColorGreen", "0.2"},
        {"finishColorBlue", "0.1"},
        {"finishColorAlpha", "0"},
        {"finishColorVarianceRed", "0"},
        {"finishColorVarianceGreen", "0"},
        {"finishColorVarianceBlue", "0"},
        {"finishColorVarianceAlpha", "0"},
        {"startParticleSize", "8"},
        {"startParticleSizeVariance", "2"},
        {"finishParticleSize", "2"},
        {"finishParticleSizeVariance", "0"},
        {"rotationStart", "0"},
        {"rotationStartVariance", "0"},
        {"rotationEnd", "0"},
        {"rotationEndVariance", "0"},
        {"rotationIsDir", "false"},
        {"maxRadius", "0"},
        {"maxRadiusVariance", "0"},
        {"minRadius", "0"},
        {"rotatePerSecond", "0"},
        {"rotatePerSecondVariance", "0"},
        {"blendFuncSource", "770"},
        {"blendFuncDestination", "1"},
        {"textureFileName", "\"spark.png\""},
    };
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    kelo_tool::CheckCommandLine(argc, argv, "kelo-particle", kUsage);
    if (argc < 2) Usage();
    std::map<std::string, std::string> keys = Defaults();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) Fail("an override is KEY=VALUE: " + arg);
        keys[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    rapidjson::Document doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    for (const auto& [key, text] : keys) {
        rapidjson::Document value;
        value.Parse(text.c_str());
        if (value.HasParseError() || !(value.IsNumber() || value.IsBool() || value.IsString()))
            Fail("the value of " + key + " must be a JSON number, true, false or a quoted string: " + text);
        rapidjson::Value copy(value, alloc);
        doc.AddMember(rapidjson::Value(key.c_str(), alloc), copy, alloc);
    }
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    doc.Accept(writer);
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) Fail(std::string("cannot write ") + argv[1]);
    const bool ok = std::fwrite(out.GetString(), 1, out.GetSize(), f) == out.GetSize();
    if (std::fclose(f) != 0 || !ok) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
