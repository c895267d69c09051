#include "platform/host/engine_services.h"

#include "platform/host/my_context.h"
#include "platform/media/json_manager.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_manager.h"
#include "platform/media/symbol_image.h"
#include "platform/media/texture_pack_manager.h"
#include "platform/package/script_package_source.h"
#include "platform/package/tiny_file_system.h"
#include "platform/render/my_shape_renderer.h"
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
    kelo::SetContext(g_context);
    g_jsonMgr = new JsonMgr(4096);
    g_texturePackMgr = new TexturePackMgr(4096);
    g_textureMgr = new TextureMgr(4096);
    kelo::SetTilePlatform(TileDrawing::Shared());
    SetImageSymbolTextureLookup(ImageSymbolTexture);
    zelk::UsePackagesForScripts();
    g_soundMgr = new SoundMgr(4096);
    // The font manager joins here as its subsystem lands.
    // A mount without a path rereads the lists; the font list joins the pack list with the font manager.
    SetPackageListReloader([] {
        if (g_textureMgr) g_textureMgr->LoadPackLists();
    });
    g_context->MountPackage((g_context->GetResourcePath() + "/bpk.dat").c_str(), 0);
    g_context->MountPackage(nullptr, 0);
    return true;
}

void DestroyEngineServices() {
    if (kelo::GetTilePlatform() == TileDrawing::Shared()) kelo::SetTilePlatform(nullptr);
    SetPackageListReloader(nullptr);
    SetImageSymbolTextureLookup(nullptr);
    // Sounds go before the audio engine that holds their buffers; the engine's end joins the music thread.
    delete g_soundMgr;
    g_soundMgr = nullptr;
    SimpleAudioEngine::end();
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
