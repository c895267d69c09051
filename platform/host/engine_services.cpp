#include "platform/host/engine_services.h"

#include <cerrno>
#include <string>

#include "engine/log_problem.h"
#include "platform/package/my_file.h"

#include "platform/host/my_context.h"
#include "platform/host/script_resources.h"
#include "platform/media/font_manager.h"
#include "platform/media/json_manager.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_manager.h"
#include "platform/media/symbol_image.h"
#include "platform/media/texture_pack_manager.h"
#include "platform/package/script_package_source.h"
#include "platform/package/tiny_file_system.h"
#include "platform/render/image_item_textures.h"
#include "platform/render/label_renderer.h"
#include "platform/render/my_shape_renderer.h"
#include "platform/render/shape_renderer_factory.h"
#include "platform/render/texture_manager.h"
#include "platform/render/tile_drawing.h"

namespace {

EngineServicesSetup& Setup() {
    static EngineServicesSetup setup;
    return setup;
}

CMyContext* g_context = nullptr;
JsonMgr* g_jsonMgr = nullptr;
TexturePackMgr* g_texturePackMgr = nullptr;
TextureMgr* g_textureMgr = nullptr;
FontMgr* g_fontMgr = nullptr;
SoundMgr* g_soundMgr = nullptr;

}  // namespace

void ConfigureEngineServices(const EngineServicesSetup& setup) { Setup() = setup; }

void SetEngineScreenSize(float width, float height) {
    Setup().screenWidth = width;
    Setup().screenHeight = height;
    if (g_context) g_context->SetScreenSize(width, height);
}

CMyContext* HostContext() { return g_context; }

bool CreateEngineServices() {
    g_context = new CMyContext;
    if (!Setup().resourcePath.empty()) g_context->SetResourcePath(Setup().resourcePath);
    if (!Setup().documentPath.empty()) g_context->SetDocumentPath(Setup().documentPath);
    g_context->SetScreenSize(Setup().screenWidth, Setup().screenHeight);
    g_context->SetVerbose(Setup().verbose);
    kelo::SetContext(g_context);
    g_jsonMgr = new JsonMgr(4096);
    g_texturePackMgr = new TexturePackMgr(4096);
    g_textureMgr = new TextureMgr(4096);
    g_textureMgr->SetTextRenderer(LabelRenderer::LoadTextEntry);
    ShapeRendererMakers makers = GetShapeRendererMakers();
    makers.label = NewLabelRenderer;
    SetShapeRendererMakers(makers);
    kelo::SetTilePlatform(TileDrawing::Shared());
    kelo::SetResourceServices(ScriptResources::Shared());
    kelo::SetTextureReferences(ImageItemTextures::Shared());
    kelo::SetImageTextures(ImageItemTextures::Shared());
    SetImageSymbolTextureLookup(ImageSymbolTexture);
    zelk::UsePackagesForScripts();
    g_soundMgr = new SoundMgr(4096);
    g_fontMgr = new FontMgr;
    // A mount without a path rereads the lists.
    SetPackageListReloader([] {
        if (g_textureMgr) g_textureMgr->LoadPackLists();
        if (g_fontMgr) AddFontList(kFontListPath);
    });
    // A bundle without a package reads its files from disk; one whose package cannot be used says why.
    const std::string package = g_context->GetResourcePath() + "/bpk.dat";
    std::string why;
    const bool mounted = MountPackage(package.c_str(), 0, &why);
    g_context->Log("MountPackage:%s%s", package.c_str(), mounted ? "" : ": not mounted");
    if (!mounted && why != MyFile::FailureText(ENOENT)) kelo::LogProblem("%s: %s", package.c_str(), why.c_str());
    g_context->MountPackage(nullptr, 0);
    return true;
}

void DestroyEngineServices() {
    if (kelo::GetTilePlatform() == TileDrawing::Shared()) kelo::SetTilePlatform(nullptr);
    if (kelo::GetResourceServices() == ScriptResources::Shared()) kelo::SetResourceServices(nullptr);
    SetPackageListReloader(nullptr);
    SetImageSymbolTextureLookup(nullptr);
    // Sounds go before the audio engine that holds their buffers; the engine's end joins the music thread.
    delete g_soundMgr;
    g_soundMgr = nullptr;
    SimpleAudioEngine::end();
    ShapeRendererMakers makers = GetShapeRendererMakers();
    makers.label = nullptr;
    SetShapeRendererMakers(makers);
    kelo::SetImageTextures(nullptr);
    kelo::SetTextureReferences(nullptr);
    delete g_fontMgr;  // its fonts give their page textures back
    g_fontMgr = nullptr;
    delete g_textureMgr;
    g_textureMgr = nullptr;
    delete g_texturePackMgr;
    g_texturePackMgr = nullptr;
    delete g_jsonMgr;
    g_jsonMgr = nullptr;
    if (g_context) {
        kelo::SetContext(nullptr);
        delete g_context;
        g_context = nullptr;
    }
    UnmountAllPackages();
}
