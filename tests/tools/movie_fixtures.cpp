/*
 * Defines the two JSON movie descriptions that the movie tool's tests build from. Both use the
 * tool's short form: omitted fields take defaults, symbols are referred to by name or id, colours
 * are hex strings, and raw bytes are written as {"hex": ...} objects. kRichMovie stretches record
 * layouts and references to their edges so that dump, build and the engine reader meet odd input.
 * kPlainMovie keeps to fields that the engine's writer gives back unchanged. The tests build each
 * one with BuildMovie, then compare dumps, engine loads and rewritten bytes.
 */
#include "tests/tools/movie_fixtures.h"

namespace kelo_test {

// Libraries are given both as a bare string and as an object with a length. Hero's element refers
// to Coin, which is defined after it. Library symbols include one of numeric type 9, and names,
// class and file are given as hex bytes. A keyframe has length 76, a negative ease, a path
// reaching 32767 and -32768, and a sound with reserved words. There is one element of each of the
// nine types: a symbol element refers to id 999, which no symbol has, and a rotation is given as a
// hex bit pattern. The second layer has lengths 120 and 140, a tail, and a point count beyond its
// bytes. The last scene is empty.
const char* const kRichMovie = R"json({
  "header": {"reserved": "a1b2c3d4", "frame_rate": 24, "time_scale": 2, "background": "0x00102030",
             "fit_mode": 3, "canvas": [1.5, -2, 960, 640]},
  "libraries": ["lib/common.kelo", {"length": 260, "name": "lib/second.kelo"}],
  "symbols": [
    {"type": "movieclip", "id": 10, "name": "Hero", "class": "HeroClass",
     "timeline": {"reserved": "0102030405060708090a0b0c0d0e0f10", "layers": [
       {"name": "body", "flags": 1, "keyframes": [
         {"duration": 3, "elements": [
           {"type": "symbol", "symbol": "Coin", "first_frame": 2, "play": 3, "clip": [1, 2, 30, 40]}
         ]}
       ]}
     ]}},
    {"type": "image", "id": 11, "name": "Coin", "file": "images/coin.png"},
    {"type": "sound", "id": 12, "name": "Jump", "file": "sounds/jump.ogg"},
    {"type": "font", "id": 13, "name": "Title", "file": "fonts/title.fnt"},
    {"type": "image", "id": 14, "name": "Shared", "library": 1},
    {"type": 9, "id": 15, "name": "Odd", "library": 2},
    {"type": "image", "id": 16, "name": {"hex": "4e6f00ff"}, "class": {"hex": "41"}, "file": {"hex": "ff00fe"}}
  ],
  "scenes": [
    {"reserved": "ffffffff000000000000000000000001", "layers": [
      {"name": "shapes", "flags": 0, "keyframes": [
        {"length": 76, "label": "start", "duration": 12, "tween": 2, "ease": -40,
         "sound": {"symbol": "Jump", "loop": 1, "volume": 0.5, "reserved_32": "deadbeef",
                   "reserved_52": "0102030405060708"},
         "path": [[0, 0], [-3, 7], [32767, -32768]],
         "script": "trace('start')\n",
         "elements": [
           {"type": "circle", "name": "ring", "x": 1.25, "y": -2.5, "scale_x": 2, "scale_y": 0.5, "shear_x": 0.1,
            "shear_y": -0.2, "rotation": 45, "color": "0x80FF0000", "display": 3, "blend": 256,
            "blend_color": "0x11223344", "scale_type": 5, "align": 9, "align_x": 3, "align_y": 4, "origin_x": 5,
            "origin_y": 6, "offset_r": 7, "thickness": -3, "unused_118": 77, "line_color": "0xFF00FF00",
            "fill_color": "0xFF0000FF", "radius": 33.5, "extra": {"hex": "0102"}},
           {"type": "label", "name": "title", "outline": 2, "unused_118": 1, "text_color": "0xFF111111",
            "fill_color": "0xFF222222", "width": 200, "height": 40, "font_size": -12, "text_align": 2,
            "shrink": 1, "resolution": 3, "unused_143": 9, "outline_width": 1.5, "font": "Arial",
            "text": "H\u00e9llo, world"},
           {"type": "line", "thickness": 4, "unused_118": -1, "line_color": "0xFFABCDEF", "unused_124": 5,
            "end_x": 100, "end_y": -50},
           {"type": "symbol", "name": "hero", "symbol": "Hero", "clip": [0, 0, 0, 0], "first_frame": 5, "play": 1},
           {"type": "symbol", "symbol": 999},
           {"type": "triangle", "thickness": 1, "unused_118": 2, "line_color": "0x01020304",
            "fill_color": "0x05060708", "x1": 10, "y1": 20, "x2": 30, "y2": 40},
           {"type": "rectangle", "thickness": 6, "unused_118": 3, "line_color": "0xFFFFFFFE",
            "fill_color": "0x7F7F7F7F", "width": 64, "height": 48, "rotation": "0x7FC00001"},
           {"type": "image", "texture": 81985529216486895, "scale_type": 2},
           {"type": "polyline", "thickness": 2, "unused_118": 0, "line_color": "0xFF00FFFF", "unused_124": 8,
            "points": [[0, 0], [1.5, 2.5], [-3, 4]]},
           {"type": "object", "lua_state": 12345, "registry_ref": 7}
         ]},
        {"duration": 4, "sound": 12, "tween": 31, "ease": 100}
      ]},
      {"name": {"hex": "30313233343536373839616263646566"}, "flags": 2, "keyframes": [
        {"duration": 16, "path": {"hex": "010203"}, "script": {"hex": "74726163652827fe2729"}, "elements": [
          {"type": "rectangle", "length": 120, "x": 9, "thickness": 5, "unused_118": 6},
          {"type": "circle", "length": 140, "tail": {"hex": "0102030405060708"}, "radius": 2},
          {"type": "label", "extra": {"hex": "6869"}},
          {"type": "polyline", "point_count": 3, "extra": {"hex": "0000c07f00000000"}}
        ]}
      ]}
    ]},
    {"layers": []}
  ]
})json";

// The movie has no libraries and states no record lengths. It has no image or object elements,
// whose handle and state fields the reader clears. Its one scene layer holds a tweened keyframe
// with a path, a sound and a script, followed by a plain keyframe. The elements refer to a movie
// clip and an image symbol by name, and each remaining element type appears once.
const char* const kPlainMovie = R"json({
  "header": {"reserved": "01020304", "frame_rate": 60, "time_scale": 1.5, "background": "0x00FFEEDD",
             "fit_mode": 2, "canvas": [0, 0, 480, 320]},
  "symbols": [
    {"type": "movieclip", "id": 3, "name": "Spinner", "class": "makeSpinner",
     "timeline": {"layers": [{"name": "blade", "keyframes": [
       {"duration": 2, "label": "spin", "elements": [{"type": "rectangle", "width": 10, "height": 2}],
        "script": "trace('spin')"}
     ]}]}},
    {"type": "sound", "id": 4, "name": "Click", "file": "click.wav"},
    {"type": "image", "id": 5, "name": "Logo", "file": "logo.png"}
  ],
  "scenes": [
    {"reserved": "00000000000000000000000000000002", "layers": [
      {"name": "main", "flags": 1, "keyframes": [
        {"label": "a", "duration": 10, "tween": 2, "ease": 25, "path": [[1, 2], [3, 4]],
         "sound": {"symbol": "Click", "loop": 1, "volume": 0.25, "reserved_32": "0a0b0c0d"},
         "elements": [
           {"type": "symbol", "name": "spinner", "symbol": "Spinner", "x": 10, "y": 20, "first_frame": 1},
           {"type": "symbol", "symbol": "Logo", "clip": [0, 0, 16, 16]},
           {"type": "circle", "radius": 5, "line_color": "0xFF00FF00", "extra": {"hex": "00010203"}},
           {"type": "label", "font": "Sans", "font_size": 20, "width": 100, "height": 30, "text": "Score"},
           {"type": "line", "end_x": 5, "end_y": 6},
           {"type": "triangle", "x1": 1, "y1": 2, "x2": 3, "y2": 4, "fill_color": "0xFF123456"},
           {"type": "polyline", "points": [[0, 0], [10, 10]]}
         ],
         "script": "trace('scene a')"},
        {"duration": 5}
      ]}
    ]}
  ]
})json";

}  // namespace kelo_test
