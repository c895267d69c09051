#!/usr/bin/env bash
# Seed corpora of the fuzz targets, made with the project's own tools and the demo they build.
#   make-seeds.sh BIN_DIR DEMO_DIR SOURCE_DIR OUT_DIR
set -euo pipefail
bin=$1 demo=$2 src=$3 out=$4
rm -rf "$out"
mkdir -p "$out"/{movie_reader_fuzz,movie_play_fuzz,package_fuzz,script_libs_fuzz,texture_pack_fuzz,input_script_fuzz,skeleton_fuzz,sound_fuzz,font_fuzz,particle_config_fuzz}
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

# Packages: the demo's media deflated, enciphered and stored.
"$bin/kelo-pack" build "$demo/media" "$out/package_fuzz/deflated.dat" > /dev/null
"$bin/kelo-pack" build "$demo/media" "$out/package_fuzz/enciphered.dat" --encrypt '*' > /dev/null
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
# Particle configurations: the demo's effect, a radius-mode one and one whose particles carry emitters.
cp "$demo/media/fx/sparks.json" "$out/particle_config_fuzz/sparks.json"
"$bin/kelo-particle" "$out/particle_config_fuzz/radius.json" emitterType=1 maxRadius=40 minRadius=5 rotatePerSecond=90 \
  textureFileName='"spark.png"'
"$bin/kelo-particle" "$out/particle_config_fuzz/nested.json" maxParticles=8 textureFileName='"nested.json"'
touch "$out/stamp"
