#include "bench/support/churn_row.h"

#include <cstdint>
#include <vector>

#include "bench/support/row_next_to_love.h"
#include "tests/support/test_png.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace kelo_bench {

const char* const kChurnFrame =
    "for i = 1, N do local o = live[i]; if o then o:Remove() end end\n"
    "  for i = 1, N do local o = game:AddSymbol(\"Dot\", \"o\" .. i); o:SetX(i * 5 % 992); o:SetY(frame % 736); "
    "live[i] = o end";
const char* const kChurnVmSetup = R"(local live, class = {}, {AddSymbol = first, Remove = nothing, SetX = nothing,
  SetY = nothing}
class.__index = class
game = setmetatable({}, class))";

bool MakeChurnBundle(const kelo_test::TempDir& dir, int objects, int frames, std::string* error) {
    std::vector<uint8_t> movie;
    const std::string description =
        R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 1024, 768]},
      "symbols": [{"type": "image", "name": "Dot", "file": "dot.png"}], "scenes": [{"layers": [{"name": "l",
      "keyframes": [{"duration": 1,
      "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()", "elements": []}]}]}]})json";
    if (!kelo::movie_tool::BuildMovie(description, &movie, error)) return false;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) rgba.insert(rgba.end(), {uint8_t(x * 255 / 31), uint8_t(y * 255 / 31), 128, 255});
    }
    dir.Write("app.kelo", std::string(movie.begin(), movie.end()));
    dir.Write("media/image/dot.png", kelo_test::EncodePng(32, 32, rgba));
    dir.Write("media/script/main.lua", RowScript("local N, FRAMES = " + std::to_string(objects) + ", " +
                                                     std::to_string(frames) + "\nlocal live = {}",
                                                 kChurnFrame));
    return true;
}

}  // namespace kelo_bench
