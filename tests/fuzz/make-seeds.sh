#!/usr/bin/env bash
# Seed corpora of the fuzz targets, made with the project's own tools and the demo they build.
#   make-seeds.sh BIN_DIR DEMO_DIR SOURCE_DIR OUT_DIR
set -euo pipefail
bin=$1 demo=$2 src=$3 out=$4
rm -rf "$out"
# One corpus folder per fuzz target, named as its source file.
for target in "$src"/tests/fuzz/*_fuzz.cpp; do mkdir -p "$out/$(basename "$target" .cpp)"; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Movies: the demo, and a small one with every element kind and a frame script.
cp "$demo/app.kelo" "$out/movie_reader_fuzz/demo.kelo"
cat > "$work/small.json" <<'JSON'
{
  "header": {"frame_rate": 24, "background": "0x102030", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"name": "a", "keyframes": [
    {"duration": 3, "tween": 1, "script": "function game:onEnterFrame() t = (t or 0) + 1 end", "elements": [
      {"type": "rectangle", "x": 10, "y": 10, "width": 40, "height": 20, "fill_color": "0xFF00FF00"},
      {"type": "circle", "x": 60, "y": 60, "radius": 12},
      {"type": "label", "name": "title", "x": 5, "y": 5, "text": "$hello"}
    ]},
    {"duration": 2, "elements": [{"type": "rectangle", "x": 30, "y": 10, "width": 40, "height": 20}]}
  ]}]}]
}
JSON
"$bin/kelo-movie" build "$work/small.json" "$out/movie_reader_fuzz/small.kelo"
cp "$out"/movie_reader_fuzz/*.kelo "$out/movie_play_fuzz/"
# Movie descriptions: the demo's, the guide's, the small one above and one of defaults and symbols.
cp "$src/demo/movie.json" "$out/movie_description_fuzz/demo.json"
cp "$src/docs/first-game/movie.json" "$out/movie_description_fuzz/first-game.json"
cp "$work/small.json" "$out/movie_description_fuzz/small.json"
printf '{"scenes": [{"layers": [{"keyframes": [{"elements": [{"type": "circle"}, {"type": "label", "text": "a"}]}]}]}]}' \
  > "$out/movie_description_fuzz/defaults.json"

# Packages: the demo's media deflated, enciphered and stored.
"$bin/kelo-pack" build "$demo/media" "$out/package_fuzz/deflated.dat" > /dev/null
"$bin/kelo-pack" build "$demo/media" "$out/package_fuzz/enciphered.dat" --encrypt '*' > /dev/null 2>&1  # every kind of entry, on purpose
"$bin/kelo-pack" build "$src/demo/media/script" "$out/package_fuzz/stored.dat" --store '*' --encrypt '*.lua' > /dev/null

# Script libraries: the first byte picks the call, a zero byte ends the first string.
seed() { printf "$2" > "$out/script_libs_fuzz/$1"; }
seed json '\x00\x00{"a": [1, 2.5, "x", true, null, {"b": {}}]}'
seed json-keyed '\x01key\x00{"n": 1}'
seed json-file '\x03\x00[1, [2, [3]]]'
seed xml '\x06\x00<root a="1"><item>text</item><item/></root>'
seed xml-file '\x07\x00<?xml version="1.0"?><list><e k="v">1</e></list>'
seed struct '\x09<i4hBs\x00\x01\x00\x00\x00\x02\x00\x03abc\x00'
seed struct-pack '\x0b>i2i4\x00zz'
seed bits '\x0cab\x00cdefghij'
seed md5 '\x0dkey\x00plain text'
seed zlib '\x0e\x00\x78\x9c\x4b\x4c\x4a\x06\x00\x02\x4d\x01\x27'

# Texture packs: the demo atlas description (first byte 0) and pack list (first byte 1).
{ printf '\x00'; cat "$demo/media/imagepack/demo_atlas.json"; } > "$out/texture_pack_fuzz/atlas"
{ printf '\x01'; cat "$demo/media/imagepack/pack.xml"; } > "$out/texture_pack_fuzz/list"

# gamehost input scripts.
printf '0 down 1 10 20\n1 move 1 30 40\n2 up 1 30 40\n3 wheel 1 5 5 -1\n4 key 65 down\n5 key 65 up\n6 text 1 hi\n7 command onAsk a b c\n8 background\n9 foreground\n# comment\n' \
  > "$out/input_script_fuzz/events"
# Text for text fields: plain, accented, a surrogate pair, and cut or stray sequences.
printf 'hello' > "$out/text_field_fuzz/plain"
printf 'caf\xc3\xa9 \xf0\x9f\x98\x80' > "$out/text_field_fuzz/wide"
printf 'a\x80b\xe2\x82' > "$out/text_field_fuzz/broken"
# Skeletons: an atlas (first byte even) and a skeleton with a skin, a mesh and a curved animation (odd).
printf '\x00page.png\nsize: 64, 64\nfilter: Linear, Linear\nhead\nbounds: 0, 0, 32, 32\narm\nbounds: 32, 0, 16, 32\nrotate: 90\noffsets: 1, 1, 18, 34\n' \
  > "$out/skeleton_fuzz/atlas"
cat > "$work/skeleton.json" <<'JSON'
{"skeleton": {"spine": "4.2.0"},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10, "rotation": 30, "x": 5},
           {"name": "hand", "parent": "arm", "x": 10, "inherit": "noScale"}],
 "slots": [{"name": "s", "bone": "arm", "attachment": "head", "color": "ff8080ff"},
           {"name": "m", "bone": "hand", "attachment": "arm"}],
 "ik": [{"name": "reach", "bones": ["arm", "hand"], "target": "root", "mix": 0.5}],
 "skins": [{"name": "default", "attachments": {
   "s": {"head": {"width": 32, "height": 32}},
   "m": {"arm": {"type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3],
                 "vertices": [0, 0, 10, 0, 10, 10, 0, 10], "hull": 4}}}}],
 "events": {"hit": {"int": 3}},
 "animations": {"wave": {
   "bones": {"arm": {"rotate": [{"value": 0, "curve": [0.1, 0, 0.2, 90]}, {"time": 0.5, "value": 90}]}},
   "slots": {"s": {"rgba": [{"color": "ffffffff"}, {"time": 0.3, "color": "00ff00ff"}]}},
   "events": [{"time": 0.2, "name": "hit"}]}}}
JSON
{ printf '\x01'; cat "$work/skeleton.json"; } > "$out/skeleton_fuzz/skeleton"
# A chain on a weighted closed path and one on an open path, every mode, with position, spacing and mix keys.
cat > "$work/path.json" <<'JSON'
{"skeleton": {"spine": "4.2.0"},
 "bones": [{"name": "root"}, {"name": "a", "parent": "root", "length": 20}, {"name": "b", "parent": "a", "x": 20,
           "length": 30}, {"name": "c", "parent": "root", "length": 10}, {"name": "w", "parent": "root", "x": 50}],
 "slots": [{"name": "loop", "bone": "root", "attachment": "loop"}, {"name": "line", "bone": "root", "attachment": "line"}],
 "path": [{"name": "ring", "bones": ["a", "b"], "target": "loop", "spacingMode": "proportional", "spacing": 1,
           "rotateMode": "chainScale", "rotation": 15, "mixX": 0.5},
          {"name": "rail", "order": 1, "bones": ["c"], "target": "line", "positionMode": "fixed", "position": 30,
           "spacingMode": "percent", "spacing": 0.1, "rotateMode": "chain"}],
 "skins": [{"name": "default", "attachments": {
   "loop": {"loop": {"type": "path", "closed": true, "vertexCount": 6, "lengths": [120, 240],
     "vertices": [1, 0, 0, -20, 1, 1, 0, 0, 0, 1, 1, 0, 0, 20, 1, 1, 4, 0, 20, 1, 1, 4, 0, 0, 1, 1, 4, 0, -20, 1]}},
   "line": {"line": {"type": "path", "constantSpeed": false, "vertexCount": 6, "lengths": [100],
     "vertices": [-30, 0, 0, 0, 30, 10, 70, -10, 100, 0, 130, 0]}}}}],
 "animations": {"slide": {"path": {"ring": {"position": [{"value": 0}, {"time": 1, "value": 1.5}],
                                            "mix": [{"mixRotate": 1}, {"time": 0.5, "mixRotate": 0.2, "mixX": 1}]},
                                   "rail": {"spacing": [{"value": 0}, {"time": 1, "value": 0.5}]}},
                          "deform": {"default": {"line": {"line": [{"vertices": [0, 5, 0, 5]}, {"time": 1}]}}}}}}
JSON
{ printf '\x01'; cat "$work/path.json"; } > "$out/skeleton_fuzz/path"
# Physics on every channel with global and own keys and a reset key, on a skin-required constraint too.
cat > "$work/physics.json" <<'JSON'
{"skeleton": {"spine": "4.2.0", "referenceScale": 80},
 "bones": [{"name": "root"}, {"name": "tail", "parent": "root", "length": 40, "rotation": -30},
           {"name": "tip", "parent": "tail", "x": 40, "length": 20}],
 "physics": [{"name": "sway", "bone": "tail", "x": 0.5, "y": 1, "rotate": 1, "scaleX": 0.3, "shearX": 0.2,
              "limit": 2000, "fps": 30, "inertia": 0.8, "strength": 60, "damping": 0.7, "mass": 2, "wind": 1,
              "gravity": 5, "mix": 0.9, "gravityGlobal": true, "windGlobal": true},
             {"name": "flop", "order": 1, "bone": "tip", "rotate": 1, "gravity": 9, "strength": 0, "skin": true}],
 "skins": [{"name": "default"}, {"name": "floppy", "physics": ["flop"]}],
 "animations": {"run": {
   "bones": {"root": {"translate": [{"x": 0}, {"time": 0.5, "x": 80, "y": 20}, {"time": 1, "x": 0}]}},
   "physics": {"": {"wind": [{"value": 0}, {"time": 1, "value": 3}], "reset": [{"time": 0.9}]},
               "sway": {"mass": [{"value": 1}, {"time": 1, "value": 4}], "mix": [{"value": 1}]}}}}}
JSON
{ printf '\x01'; cat "$work/physics.json"; } > "$out/skeleton_fuzz/physics"
# The rigs: IK, transform constraints, inherit modes, skin-required bones and sequences; and their atlas.
mkdir -p "$work/rigs"
"$bin/kelo-skeleton" rigs "$work/rigs"
for rig in "$work"/rigs/*.json; do
  { printf '\x01'; cat "$rig"; } > "$out/skeleton_fuzz/rig-$(basename "$rig" .json)"
done
{ printf '\x00'; cat "$work/rigs/rigs.atlas"; } > "$out/skeleton_fuzz/rigs-atlas"
printf '\x00p.png\nsize: 64, 64\npma: true\nrun\nbounds: 0, 0, 8, 8\nindex: 1\nrotate: 270\nrun\nbounds: 8, 0, 8, 8\nindex: 2\nrotate: true\n' \
  > "$out/skeleton_fuzz/atlas-indexed"
# Sounds: WAV for the effect reader (first byte even), Ogg, MP3 and WAV for the music decoders (odd).
"$bin/kelo-sound" wav "$work/tone.wav" 8000 0.05 440 0.5
"$bin/kelo-sound" ogg "$work/tone.ogg" 8000 0.2 440 0.5
"$bin/kelo-sound" mp3 "$work/tone.mp3" 8000 0.2 440 0.5
{ printf '\x00'; cat "$work/tone.wav"; } > "$out/sound_fuzz/effect"
{ printf '\x01'; cat "$work/tone.wav"; } > "$out/sound_fuzz/music-wav"
{ printf '\x01'; cat "$work/tone.ogg"; } > "$out/sound_fuzz/music-ogg"
{ printf '\x01'; cat "$work/tone.mp3"; } > "$out/sound_fuzz/music-mp3"
# Bitmap fonts in both forms (first byte 0 and 1) and a font list (2).
"$bin/kelo-font" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 "$work" plain > /dev/null
"$bin/kelo-font" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 12 "$work" marked --xml > /dev/null
{ printf '\x00'; cat "$work/plain.fnt"; } > "$out/font_fuzz/text"
{ printf '\x01'; cat "$work/marked.fnt"; } > "$out/font_fuzz/xml"
printf '\x02<?xml version="1.0"?>\n<fonts>\n  <list fontName="Plain" fileName="plain.fnt"/>\n  <list fontName="Big" fileName="x/big.fnt"/>\n</fonts>\n' \
  > "$out/font_fuzz/list"

# Labels: the label's fields (white text in a 200 x 100 box at 24 units; the second shrinks to fit), then its text.
label_fields() {
  printf '\x00\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x48\x43\x00\x00\xc8\x42\x18\x00\x00\x00'
  printf "\\x00\\x$1\\x00\\x00\\x00\\x00\\x00\\x00"
  head -c 16 /dev/zero
}
{ label_fields 00; printf '<t>plain <t color="0xFF00FF00" size="30" style="bold">green</t><br/>next<sp size="12"/><img>a.png,b.png</img></t>'; } \
  > "$out/label_markup_fuzz/markup"
{ label_fields 01; printf 'A long plain text that has to shrink to fit its box\nover two lines'; } > "$out/label_markup_fuzz/shrink"
# TrueType: the four selector bytes (size, outline, alignment and a code point), then the font file.
{ printf '\x18\x01\x00\x41'; cat /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; } > "$out/truetype_fuzz/dejavu"
# Physics definitions: the driver reads one byte at a time (see physics_defs_fuzz.cpp). Two dynamic balls, a
# revolute joint between them, steps, drawing and a query; the same with a gear over two revolute joints; a rope and
# a pulley; and plain patterns.
phys() { printf "$2" > "$out/physics_defs_fuzz/$1"; }
balls='\x00\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\x01\x01\x01\x01\x03\x00\x00\x00\x03\x00\x00\x01\x01\x01'
balls="$balls"'\x00\x02\x03\x04\x00\x00\x00\x00\x00\x00\x00\x01\x01\x01\x01\x03\x01\x00\x00\x03\x00\x00\x01\x01\x01'
phys revolute "$balls"'\x05\x01\x05\x00\x05\x01\x01\x00\x00\x03\x05\x00\x05\x01\x03\x01\x00\x0b\x08\x03\x0b\x08\x03\x0e\x1f\x0d\x03\x0d\x0d\x03\x06\x06\x00\x03\x00\x00\x03\x06\x00'
phys gear "$balls"'\x05\x01\x05\x00\x05\x01\x01\x00\x01\x05\x01\x05\x00\x05\x01\x01\x00\x01\x05\x06\x05\x00\x05\x01\x01\x01\x13\x04\x02\x02\x02\x01\x0b\x08\x03\x08\x05\x00\x0b\x08\x03'
phys rope "$balls"'\x05\x0a\x05\x00\x05\x01\x01\x01\x16\x06\x01\x0b\x08\x03\x05\x04\x05\x00\x05\x01\x01\x01\x13\x01\x0b\x08\x03\x0c\x02\x00\x03\x01\x00'
phys callbacks "$balls"'\x0f\x00\x00\x0f\x02\x00\x0b\x08\x03\x0b\x08\x03\x0b\x08\x03\x08\x05\x00'
phys pattern '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17'

# Dungeon calls: map size, seed, two dig grids, then (function byte, arguments) pairs: a first room, rooms, lakes,
# loop paths, tiles and the analysis; and one with options and tables.
printf '\x28\x20\x07\x00\x01\x0f\x00\x07\x10\x00\x22\x02\x01\x00\x01\x06\x28\x12\x00\x08\x00\x1e\x09\x00\x05\x07\x00\x0d\x14\x01\x13' \
  > "$out/dungeon_fuzz/generation"
printf '\x1f\x17\x03\x00\x01\x00\x03\x02\x45\x09\x40\x01\x21\x02\x02\x01\x03\x10\x00\x04\x05\x03\x61\x44\x03\x02\x02\x03\x02\x04\x02\x06\x12\x16\x00\x03\x14\x01\x15\x02\x03\x04\x05' \
  > "$out/dungeon_fuzz/tables"

# The HTTP command's header text (first byte: 1 = POST), then NUL and a URL; a saved game with non-ASCII text.
printf '\x01X-Token :  abc \nContent-Length: 9\r\nno colon\nx-token: b\x00http://127.0.0.1:8080/a?b=c' \
  > "$out/http_header_lines_fuzz/post"
printf 'h\xc3\xa9llo w\xc3\xb6rld \xf0\x9f\x98\x80' > "$out/saved_game_fuzz/text"

# Particle configurations: the demo's effect, a radius-mode one and one whose particles carry emitters.
cp "$demo/media/fx/sparks.json" "$out/particle_config_fuzz/sparks.json"
"$bin/kelo-particle" "$out/particle_config_fuzz/radius.json" emitterType=1 maxRadius=40 minRadius=5 rotatePerSecond=90 \
  textureFileName='"spark.png"'
"$bin/kelo-particle" "$out/particle_config_fuzz/nested.json" maxParticles=8 textureFileName='"nested.json"'

# Slot children: the driver reads one byte at a time (see slot_children_fuzz.cpp). A registered skeleton, then a
# particle child on "arm", a child skeleton on "body", updates, advanceTime, findChild and delChild; and patterns.
slot() { printf "$2" > "$out/slot_children_fuzz/$1"; }
slot children '\x00\x00\x00\x01\x03\x06\x01\x00\x00\x00\x00\x02\x03\x05\x01\x01\x00\x01\x00\x06\x01\x00\x07\x01\x03\x00\x08\x03\x06\x00\x00\x09\x00\x00\x00\x07\x01\x03'
slot events '\x00\x00\x00\x0a\x00\x09\x00\x01\x00\x0d\x01\x00\x01\x03\x06\x01\x00\x00\x00\x00\x06\x10\x00\x06\x10\x00\x0e'
slot pattern '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17'

# Programs of API calls (see lua_api/driver.lua): the op numbers below, the other numbers are operands. Makers (of
# the unsteered run): 0 Holder, 1 empty clip, 2 second movie, 3 Spin, 4 Widget, 5 placed Holder's parts, 6 the
# blinking items, 7 a symbol by key, 8 the root; 9 label, 10 blank image with buffers, 11 image from a file, 12 a
# Holder's label, image and polyline, 13 placed text items; 14, 15 sounds, 16 sys; 17 world, 18 body, 19 fixture,
# 20 ball on the ground, 21 joint; 22 skeleton, 23 emitter, 24 shown skeleton with events and a slot child, 25 shown
# emitter, 26 spine; 27 grid, 28 astar, 29 astar2, 30 grid object; 31 dungeon, 32 dig grid, 33 grid, 34 a generation;
# 35 a Looked clip (its label's text is "$held") with a tile map, 36 Looked, 37 shown skeleton, 38 shown emitter,
# 39 blank image, 40 image from a file, 41 label.
MAKE=0 CALL=1 CALLF=2 SWEEP=3 FRAME=4 THIS=5 HANDLER=6 GLOBAL=7 CORO=8 GC=9 COLLECT=10 CHILDREN=12 INPUT=13
REENTER=16 HOSTILE=17 CALLH=18 NATIVE=19 ACT=20 LOOKUP=21 STRICT=22 ARMED=23 DEEDS=24
api() {  # api NAME BYTE...: a program into the corpus folder $corpus
  local name=$1 s="" b; shift
  for b in "$@"; do s+=$(printf '\\x%02x' "$b"); done
  printf "$s" > "$out/$corpus/$name"
}
corpus=lua_api_fuzz
body() { echo "$# $*"; }  # a length-prefixed body, used unquoted
api clips $MAKE 0 $CHILDREN 0 $SWEEP 5 11 $SWEEP 7 3 $FRAME 1 $SWEEP 5 11 $SWEEP 1 50 $FRAME 0 $MAKE 3 $SWEEP 0 120 \
  $MAKE 6 $SWEEP 0 77 $SWEEP 1 78 $MAKE 7 $SWEEP 0 5 $MAKE 4 $SWEEP 0 9 $FRAME 2 $SWEEP 1 4
api movies $MAKE 2 $MAKE 2 $CHILDREN 0 $SWEEP 1 9 $SWEEP 2 33 $FRAME 1 $MAKE 5 $SWEEP 0 1 $SWEEP 1 2 $SWEEP 2 3 \
  $FRAME 2 $SWEEP 4 5
api this-box $MAKE 1 $THIS 0 1 $MAKE 8 $SWEEP 0 12 $FRAME 1 $SWEEP 1 5 $MAKE 0 $THIS 0 0 $SWEEP 1 7 $FRAME 2 \
  $SWEEP 0 8
api text $MAKE 9 $SWEEP 0 1 $SWEEP 0 60 $MAKE 10 $SWEEP 0 2 $SWEEP 0 99 $SWEEP 0 200 $MAKE 11 $SWEEP 0 3 \
  $MAKE 12 $SWEEP 0 4 $SWEEP 1 5 $SWEEP 2 6 $FRAME 0 $MAKE 13 $SWEEP 0 7 $SWEEP 1 8 $SWEEP 2 9 $FRAME 1
api sound $MAKE 14 $SWEEP 0 1 $MAKE 15 $SWEEP 0 2 $FRAME 1 $SWEEP 1 3 $SWEEP 0 4 $MAKE 16 $SWEEP 0 5 $FRAME 0
api physics $MAKE 20 $HANDLER 2 12 $(body $SWEEP 0 7) $FRAME 3 $FRAME 3 $SWEEP 0 9 $MAKE 21 $SWEEP 2 1 \
  $SWEEP 1 44 $MAKE 18 $MAKE 19 $SWEEP 0 3 $SWEEP 1 4 $MAKE 17 $SWEEP 0 6 $FRAME 1
api skeleton $MAKE 24 $HANDLER 1 12 $(body $SWEEP 0 3) $FRAME 3 $SWEEP 1 5 $SWEEP 0 6 $MAKE 25 $SWEEP 1 7 \
  $MAKE 22 $SWEEP 0 8 $MAKE 23 $SWEEP 0 9 $MAKE 26 $SWEEP 0 10 $FRAME 1
api nav $MAKE 27 $SWEEP 0 1 $MAKE 28 $SWEEP 0 2 $MAKE 29 $SWEEP 0 3 $MAKE 30 $SWEEP 3 4 $CORO $(body $MAKE 27) \
  $SWEEP 0 5 $FRAME 1
api joints $MAKE 21 $SWEEP 0 1 $MAKE 21 $SWEEP 0 2 $MAKE 21 $SWEEP 0 3 $MAKE 21 $SWEEP 0 4 $MAKE 21 $SWEEP 0 5 \
  $MAKE 21 $SWEEP 0 6 $MAKE 21 $SWEEP 0 7 $MAKE 21 $SWEEP 0 8 $MAKE 21 $SWEEP 0 9 $MAKE 21 $SWEEP 0 10 $FRAME 0 \
  $SWEEP 1 11 $SWEEP 2 12
api dungeon $MAKE 34 $MAKE 31 $SWEEP 0 1 $MAKE 33 $SWEEP 1 2 $MAKE 32 $MAKE 31 $SWEEP 0 3 $SWEEP 0 130
api finaliser $MAKE 22 $GC $(body $SWEEP 1 5) 1 $MAKE 28 $GC $(body $SWEEP 1 6) 0 $COLLECT 0 $FRAME 0
# A finaliser left for the state's close that builds a skeleton and an emitter (Lua gives neither a finaliser then).
api closing $GC $(body $MAKE 22 $MAKE 23) 0
api globals $SWEEP 5 0 $SWEEP 5 100 $SWEEP 5 200
api handlers $MAKE 1 $HANDLER 0 0 $(body $SWEEP 1 15) $INPUT 0 100 100 $INPUT 2 100 100 $INPUT 4 65 0 $FRAME 2 \
  $GLOBAL 18 $(body $SWEEP 0 3) $GLOBAL 19 $(body $MAKE 1) $FRAME 1
# Tree operations run from inside another one. Actions are (verb, role) pairs after a count byte (count + 1 actions):
# verbs 0 Remove, 1 Clear, 2 move (AddChild; +12: into the newest other clip, else the root), 3 ChangeSymbol (+12:
# Spin, else Holder), 4 ChangeSymbolAll Spin to Spin, 5 jump (77: GotoAndPlay(4, true)), 6 sprite mode on, 7 the
# operation under way again, 9 new children; roles 0 the handler's self or the call's receiver, 1 its owner. Handler
# byte of REENTER: 0 onUnload, 1 onEnterFrame, +4 on the whole class. Global handlers: 17 onInputText,
# 20 onEnterBackground, 23 onHPPTS. NATIVE: 0 a command reply (0: onHPPTS), 1 text field result, 2 background.
# AddChild of a clip whose onUnload clears its old owner.
api reenter-addchild $MAKE 0 $MAKE 1 $REENTER 0 0 0 1 1 $ACT 0 0 2 0 $FRAME 1
# Clear of a sprite-mode clip whose children's onUnload clear it again, directly and as the operation under way.
api reenter-clear $MAKE 1 $ACT 0 0 6 0 $ACT 0 1 9 0 9 0 $REENTER 1 0 0 1 1 $REENTER 0 0 0 7 0 $ACT 2 0 1 0 $FRAME 1
# ChangeSymbolAll of the root whose replaced Spin runs it again from onUnload.
api reenter-symbol-all $MAKE 6 $REENTER 2 0 0 7 0 $ACT 2 0 4 1 $FRAME 1
# A Holder that re-symbols itself from onEnterFrame while its inner Spin's onUnload jumps it and runs it.
api reenter-change-symbol $MAKE 0 $REENTER 0 1 0 15 0 $CHILDREN 0 $REENTER 1 0 0 77 1 $FRAME 2
# Every clip's onUnload (a class handler) repeats the operation under way and removes its owner; a Holder is cleared.
api reenter-class $MAKE 0 $MAKE 3 $MAKE 3 $REENTER 0 4 1 7 0 0 1 $ACT 2 0 1 0 $FRAME 2
# The placed Holder takes its inner Spin as a run-time child; the Spin's onUnload moves the Holder, whose frame, still
# listing the Spin, enters it again: the Spin stays there and is not deleted.
api reenter-addchild-placed $MAKE 5 $REENTER 1 0 0 2 1 $ACT 1 0 14 0 $FRAME 1
# Arguments whose reading removes the receiver, in handlers outside the tree: SetBound of a label in a command reply,
# LineTo of a clip (its owner in sprite mode) in onInputText, AddChild whose argument's `this` read removes the
# receiving clip in onEnterBackground; and SetOrigin whose argument moves the label into a clip, from the program.
api hostile-reply $MAKE 9 $GLOBAL 23 $(body $HOSTILE 0 0 0 0 0 $CALLH 1 0 0) $NATIVE 0 0 $FRAME 1
api hostile-text $MAKE 1 $ACT 0 0 6 0 $MAKE 1 $GLOBAL 17 $(body $HOSTILE 0 0 0 0 0 $CALLH 1 4 16) $NATIVE 1 9 $FRAME 1
api hostile-background $MAKE 1 $ACT 0 0 6 0 $MAKE 1 $MAKE 0 $GLOBAL 20 $(body $HOSTILE 0 6 0 0 0 $CALLH 2 15 0) \
  $NATIVE 2 0 $FRAME 1
api hostile-move $MAKE 9 $MAKE 1 $HOSTILE 0 0 0 14 0 $CALLH 2 1 0 $FRAME 1
# Every method of an added movie in turn: its Duplicate is a clip playing the movie's timelines, and its Remove
# frees them unless the copy's movie keeps them (a reproducer of the display family, reduced).
api movie-copy $MAKE 2 $MAKE 2 $SWEEP 0 221 $FRAME 3
# Deeds (LOOKUP, ARMED, DEEDS) are actions whose verbs go on past the tree verbs above: 12 sys.invalidateAll,
# 13 release a skeleton, 14 an emitter, 15 NewImage, 16 release a world, 17 destroy a body, 18 add a Looked clip,
# 19 add a label whose key is its own, 20 collectgarbage (+21: k one more). LOOKUP: entry, answer (0 the key,
# 2 directives), actions, body. STRICT: 0 globals, 1 a class's methods, 2 a class's stores; then an entry. ARMED:
# entry, mode (+1 the other tuning, +2 no collection now, +4 acting only inside a maker or a call, +8 each run there
# skipped first), actions, body.
# The draw family's objects drawn, with a lookup that collects and answers with directives, and one answering with
# a "$" text that sweeps the newest Looked clip.
api draw-objects $MAKE 35 $MAKE 36 $MAKE 39 $MAKE 40 $MAKE 41 $LOOKUP 0 2 0 20 0 0 $FRAME 1 $SWEEP 3 17 \
  $LOOKUP 0 3 0 20 0 $(body $SWEEP 3 5) $MAKE 36 $FRAME 2
# A finaliser armed at every allocation point that collects, while objects of every family are made.
api armed-collect $MAKE 1 $ARMED 0 4 0 20 2 $(body $COLLECT 1) $MAKE 9 $MAKE 17 $MAKE 27 $MAKE 35 $FRAME 1
# A class whose stores raise (the root's): AddSymbol stores `arg`.
api strict-store $STRICT 2 0 $MAKE 4 $FRAME 1

# Scripts acting where the engine does not call them: lookups during the draw, strict globals and classes,
# finalisers run by allocations inside makers.
# onFindLanguage (the Looked clip's "$held" label, drawn between its tile map's rows) moves the clip out of its owner.
api lookup-tile-map $MAKE 1 $MAKE 35 $LOOKUP 1 0 0 2 0 0 $FRAME 0
# onFindLanguage releases what the textured batch holds: every resource, the drawn skeleton, the item showing it,
# the drawn image's texture (KELO_API_FUZZ_DRAW runs).
api lookup-invalidate $MAKE 37 $MAKE 36 $LOOKUP 0 0 0 12 0 0 $FRAME 0
api lookup-release $MAKE 37 $MAKE 36 $LOOKUP 2 0 0 13 0 0 $FRAME 0
api lookup-remove $MAKE 37 $MAKE 36 $LOOKUP 1 0 0 0 0 0 $FRAME 0
api lookup-new-image $MAKE 39 $MAKE 36 $LOOKUP 1 0 0 15 0 0 $FRAME 0
# onFindLanguage adds a label that is looked up in turn: the draw never ends.
api lookup-loop $MAKE 36 $LOOKUP 0 0 0 19 2 0 $FRAME 0
# Strict globals: the host delivers onEnterBackground, which the game does not define.
api strict-background $STRICT 0 0 $NATIVE 2 0 $FRAME 0
# A strict skeleton class: the event method "cb" is not defined.
api strict-skeleton $MAKE 22 $STRICT 1 0 $MAKE 24 $FRAME 1
# Finalisers run by an allocation inside a maker: one clears the clip making a child, one releases the world making
# a body or a joint, one destroys the body making a fixture (skip: runs inside the maker left alone first).
api armed-clip $MAKE 0 $ARMED 0 5 0 1 0 0 $MAKE 1 $MAKE 1 $MAKE 1 $FRAME 1
api armed-world $MAKE 17 $ARMED 0 29 0 16 0 0 $MAKE 18 $MAKE 18 $MAKE 18 $FRAME 0
api armed-joint $MAKE 17 $ARMED 0 101 0 16 0 0 $MAKE 21 $MAKE 21 $MAKE 21 $FRAME 1
# A finaliser run inside ChangeSymbol, while the new content enters item by item, changes the symbol again: what the
# first change was still entering stays out of the lists.
api armed-change-symbol $MAKE 0 $ARMED 0 5 0 3 0 0 $ACT 0 0 3 0 $ACT 0 0 15 0 $FRAME 1
api armed-fixture $MAKE 20 $ARMED 0 37 0 17 0 0 $MAKE 19 $MAKE 19 $FRAME 1

touch "$out/stamp"
