// The sprite frame of gamehost next to LÖVE 11.4 drawing the same scene, both in a 1024 x 768 window of their own
// Xvfb server: 32 x 32 sprites of one image, each moved 1 px a frame from Lua, no frame pacing, wall and CPU ms per
// frame over frames 10..200 as each program measures them itself. 10,000 sprites with Mesa rasterising on one thread
// (`LP_NUM_THREADS=0`) and on its default thread count; 10,000, 50,000 and 100,000 sprites with rasterising switched
// off (`GALLIUM_NOOP=1`), which leaves each program's own CPU, what a game on a real GPU pays, both programs on one CPU
// (the first the benchmark may use: `taskset -c 2 bench_sprite_frame` picks CPU 2). Each iteration runs
// both programs, alternating which goes first; the counters are medians over the iterations (and minima of the CPU
// figures), the ratios gamehost / LÖVE, and each program's CPU over its sprites (us_per_sprite) with, in the larger
// raster-off rows, its ratio to the first raster-off row's (per_sprite_growth; run the rows together).
//
// The peer is the love-sprites game (KELO_LOVE_SPRITES_PEER); it needs Debian's `love` and `xvfb`, which are
// benchmark-only dependencies: without them the benchmark says so and exits 0.
//
// Each iteration also times the script loop alone (kSpritesFrame, the text the script runs, SetX a near-empty C
// function) under the Lua 5.4 library gamehost links and under LÖVE's LuaJIT 2.1 (bench/support/script_vm.h):
// vm_lua54_ms, vm_luajit_ms, vm_gap_ms, and cpu_ratio_vm_out(_min) = (gamehost CPU - gap) / LÖVE CPU by iteration,
// a gap where LuaJIT is the slower reported but not taken out.
//
// The figures of the raster_off rows, with callgrind's counts and the VM's part, are in the notes of
// bench/frame_rows.cpp.
//
// The script method on an item, callgrind, frames 13..42 of 10,000 sprites, instructions a sprite (ShapeMethod<SetX>
// inclusive): method entry to the item (getThis) 334 -> 328, of which lua_getfield of `this` 174 (libc's strcmp 62
// of it, two calls: under callgrind's load address "this" shares a slot of Lua's C-string cache and is found second);
// SetX's own engine work (UpdateTransform) 231 -> 222; the whole call 644 -> 629. The table path of getThis taken
// first (no jump table, one pop) -6; TranslateExtents inline -9. Reaching `this` without the C-string lookup costs
// about as much through the public API as the lookup (getThis, against 334 then 328): the string under a
// light-userdata registry key, read raw (lua_rawgetp, lua_rawget), 375; under an integer registry reference with a
// per-thread hint checked by its text (lua_rawgeti, lua_tolstring, lua_rawget), 362; the same hint unchecked, kept
// for the main thread only while no state has closed, 315 (lua_rawgeti alone 71: the reference lies in the
// registry's hash part), not taken for 13 instructions; lua_pushlstring and lua_gettable, 438 (a pushed string steps
// the collector). An upvalue on every method would be the cheap key, but a script sees it (debug.getinfo's nups).
// The rest of getThis: the box's class check (lua_getiuservalue, lua_touserdata twice, the pop) 94, lua_type 14, its
// own code 46. Whole frames 2,812 -> 2,816 a sprite, the Lua 5.4 library's part 963 -> 983: within its +-30 from the
// collector's steps. What is left of SetX's engine work (222): the kept corners translated 90, the owner's growth
// (one union, found unchanged) 61, the matrix's translation and render values, the comparison with the last bounds
// and the call's own code 71; the argument (getFloat) 48.
//
// The engine's walk to a moving image sprite, callgrind instructions a sprite a frame (frames 13..42 of a 12- and a
// 42-frame run, gamehost alone, rasterising off; the same figures at 10,000 and 50,000 sprites):
//   part (inclusive)                                    before   after
//   draw walk: clip loop, symbol, RenderWith, state       268     237   (the shape renderer's 910 not counted)
//     render state (ConcatRenderState, MultiplyMatrix3)   114      86   rows read and written as whole runs of four
//   move: UpdateTransform (from SetX)                     231     188
//     BoxBounds (kept corner extents moved)                99      56   finiteness checked once when made, key
//                                                                       compared where it lies
//   whole frame, 10,000 sprites                         2,817   2,731   (28.17M -> 27.31M a frame)
//   whole frame, 50,000 sprites                         2,829   2,736
// Render-state combining inline in the walk made a further 233 -> 221 a sprite; not taken, as the textured-batch
// work writes that function too.
//
// The shape renderer's per-sprite rest, callgrind, frames 13..42 of 10,000 sprites, instructions a sprite: whole frame
// 2,431 -> 2,397 (builds between read 2,418 to 2,422: the collector's steps move it as much as a step below, so each
// step is read from its function's inclusive count). Texture resolution (ResolveImageTexture) 85 -> 76, the texture
// manager's loaded test inline in its header (Get called it out of line for every image). The shape renderer's own
// code with its image drawing (CMyShapeRenderer::Render and DrawImage, callees not counted) 122 -> 94, DrawImage
// forced inline into its cases; Render inclusive 789 -> 752. Not taken: the fill's four snaps already compile to an
// inline floor sequence (no call; an exact floor written out gives the same code, Fill::Rect 482 inclusive either
// way); ConcatRenderState inline in render_state.h, 2 a sprite (RenderWith 960 -> 958); AsKeloRenderer inline, 0.
//
// Memory a sprite touches a frame, cachegrind (D1 48K 12-way, LL 32M 16-way, 64-byte lines), frames 13..42 of a 12-
// and a 42-frame run, gamehost alone, rasterising off, misses a sprite a frame, read + write. D1 is the same at
// 10,000 and 50,000 sprites; LL misses are none at 10,000 (the frame fits) and these at 50,000:
//   step                                                       D1 10,000     D1 50,000     LL 50,000
//   before                                                     19.09+4.45    19.05+4.45    15.53+3.75
//   item members in the order a move and a draw read them      17.10+4.19    17.02+4.19    11.72+3.03
//   items start on a line (block 448 -> 512 bytes)             15.32+3.94    15.27+3.94    10.35+2.58
//   working element with byte 116 on a line (160 -> 224)       14.33+3.94    14.27+3.94     9.69+2.27
// Instructions a sprite 2,383 -> 2,361 at 50,000; the churn game, which makes and drops placed items and elements,
// 2,813,127 -> 2,815,736 a frame. The 18.2 lines left: the item 8 (4 in the move, 4 in the draw: the script's pass
// evicts what the last draw read), the working element 4 (2 + 2), the Lua object 4 (its table, the node of `this`
// and the script's two arrays 2.5, the box 1.5), vertices written 1.9, the display list 0.13. Four lines of the item
// a pass is the least for its fields: the fields both passes read take 135 bytes, with a draw's own 227 bytes and
// with a move's own 227 bytes. CPU ms a frame, 10,000 / 50,000 sprites, 19 runs each on a shared machine (others
// building), median: 1.88 / 12.77 before (ratio 6.79), 1.75 / 11.20 after (6.39); least: 1.59 / 10.89 (6.84),
// 1.54 / 9.70 (6.31). A rough check: the quiet-machine rows decide.
// Merged with the churn row's steps (bench_frame_rows), the item's two element records lie in one block, placed so
// that the working copy's byte 116 starts a line as before: D1 at 50,000 14.28+3.94 a sprite a frame, as above.
// Instructions a frame at 10,000 (callgrind, frames 13..42, runs started alike): 23.85M -> 23.28M (2,385 -> 2,328 a
// sprite). CPU on a quiet machine, one core, two runs of four iterations, the base (the commit before these steps) and
// after in turn, ms a frame, ratios min / median:
//   row      gamehost CPU base -> after         cpu_ratio base -> after              cpu_ratio_vm_out base -> after
//   10,000   2.21 (1.66 least), 1.61 -> 1.53,   1.33/1.40, 1.47/1.50 -> 1.39/1.43,   1.14/1.20, 1.33/1.36 -> 1.23/1.28,
//            1.54                               1.37/1.44                            1.22/1.29
//   50,000   11.76, 11.97 -> 9.31, 9.97         2.22/2.30, 2.29/2.36 -> 1.78/1.83,   1.98/2.10, 2.15/2.20 -> 1.63/1.67,
//                                               1.89/1.91                            1.69/1.73
// LÖVE 1.06-1.09 ms at 10,000 (one outlier 1.60), 5.09-5.16 ms at 50,000 (4.8 x). Gamehost's 50,000 row against its
// 10,000 row: 7.4 x before (the second run; the first's 10,000 figure was disturbed), 6.1 and 6.5 x after.
// The Lua object of a sprite (its table, the table's nodes, the box under `this`), the base the commit before these
// steps: cachegrind at 50,000 sprites with its caches given as above (this machine reports an LL of 512M 2-way),
// misses a sprite a frame; callgrind instructions a frame; frames 13..42, runs started alike:
//   step                                                 D1 50,000     LL 50,000    10,000    churn
//   before                                               14.46+4.13    9.50+2.44    23.28M    2.393M
//   `this` read raw under the state's first registry     14.46+4.13    9.49+2.44    22.87M    2.360M
//     reference (array part), found through the state's
//     allocator (lua_getallocf), no C string looked up
//   the box's class tag alone marks it ours (the tags    14.21+4.13    9.01+2.38    22.87M    2.348M
//     boxes were made with): an item's box 96 -> 80
//     bytes, a box without a table 80 -> 64
//   a box set and a cleared object push `this` as        14.21+4.13    9.01+2.38    22.87M    2.324M
//     getThis reads it
// getThis 328 -> 287 instructions a call: lua_rawgeti 39, lua_rawget 65, lua_getallocf and the allocator test 17,
// where lua_getfield took 174; the class check 94 and lua_type 14 as before. Instructions a sprite at 50,000 2,329 ->
// 2,288. The churn game, an object: setThisBox 1,407 -> 1,244, clearThis 943 -> 824, its four getThis 1,315 -> 1,149.
// The Lua object's lines a sprite a frame: the table 1, its nodes 0.75, the box 1.5 -> 1.25, the script's two arrays
// 0.5. Not taken: the table, its nodes and the box placed side by side, 56 + 48 + 80 bytes read nearly whole, 2.9
// lines against 3.0 in their own size classes; the table alone at a 56-byte step, 0.875 lines streamed but half the
// tables of other scripts split over two lines.
// CPU ms a frame at 50,000, one core, base and after in turn, two copies of each binary, 4 rounds on a busy machine:
// least 10.85 and 11.00 before, 9.08 and 10.26 after. A third copy of the after binary, its code byte for byte that
// of the others, ran 30% slower in every one of 30 runs (the time in the move's first read of the item): compare
// more than one copy of a binary.
// The item's lines a sprite a frame, cachegrind as above (frames 13..42, gamehost alone, misses a sprite a frame at
// 50,000 sprites, read + write), with callgrind instructions a sprite a frame at 10,000:
//   step                                                        D1 50,000     LL 50,000    instructions 10,000
//   before                                                      14.46+4.13    9.51+2.46    2,336.6
//   move of an untransformed element: identity from the         13.46+4.13    7.58+2.22    2,340.7
//   element's bits, box from the rectangle's edges (no kept
//   linear part or corners read; item lines in a move 4 -> 3)
//   not taken: a leaf's concatenated state for the draw's call  12.46+4.13    5.23+1.77    2,340.6
//   alone, off the item (item lines in a draw 4 -> 3)
// The 17.6 lines left: the item 7 (3 in the move, 4 in the draw), the working element 4 (the move reads the header's
// second line for the scale type and R offset it copies into the local state), the Lua object 4, vertices and indices
// written 1.94, the batch's run copies 0.56, the display list 0.13. A pass's fields past the item's first line take
// about 90 bytes in either pass: three lines is the least. Instructions at 50,000 (cachegrind) 2,338.1 -> 2,342.1. CPU
// ms a frame at 50,000, 200 frames, one core of a shared machine, base and after in turn, four runs of 11 or 12 pairs
// on two cores: least 7.90 -> 7.63; median of the pairs' differences +0.48, -0.47, -0.28, -0.40 (the same binary
// against itself: +0.04). The step not taken, against the move step alone, three runs: +0.57, +0.89, +0.89 (least 8.55
// -> 9.54): fewer misses counted, more CPU; the state in a static instead of on the stack +0.82; the members kept at
// their old offsets gave 0.28 of it back. Not taken either: the walk asking ahead for the element's line past the
// header too (a symbol's symbol and clip rectangle, the one element line it leaves to the renderer's demand), +4.3 ms
// in two runs of 12 pairs. A rough check: the quiet-machine rows decide.
// Both sets of steps above together (with the churn row's, bench_frame_rows), against the commit before them, on a
// quiet machine, one core, base and after in turn, two copies of each binary, two rounds of four iterations; runs where
// LÖVE's own figure shows the machine disturbed left out; ms a frame and ratios min / median:
//   row      gamehost CPU base -> after         cpu_ratio base -> after              cpu_ratio_vm_out base -> after
//   10,000   1.39, 1.37, 1.48 -> 1.45, 1.49,    1.39/1.43, 1.39/1.40, 1.40/1.46 ->   1.24/1.28, 1.24/1.26, 1.25/1.33 ->
//            1.56                               1.38/1.45, 1.42/1.46, 1.46/1.50      1.22/1.29, 1.25/1.29, 1.29/1.34
//   50,000   8.91, 8.98 -> 8.95, 9.04 (a        1.86/1.90, 1.73/1.83 -> 1.79/1.84,   1.71/1.74, 1.58/1.68 -> 1.62/1.67,
//            second copy: 12.68)                1.75/1.86 (2.51/2.54)                1.57/1.69 (2.35/2.37)
// LÖVE 0.97-1.04 ms at 10,000, 4.76-4.94 ms at 50,000. The instructions and misses these steps take off do not show
// in CPU at this noise: the 10,000 row -1.6 % instructions, CPU within the spread; at 50,000 fewer misses counted,
// CPU the same, and a copy of the after binary 40 % slower in one run, as the step not taken above.
// An image's quad, callgrind, frames 13..42 of 10,000 sprites, instructions a sprite (the base the commit before
// these steps; runs started alike):
//   step                                                          whole frame   shape renderer (Render inclusive)
//   before                                                        2,291.7       748   (DrawImageFill 563)
//   the one-quad fill written straight into the batch: corners    2,101.6       558   (DrawImageFill 373, the
//     and texture coordinates passed in registers (no arrays),                          quad's own write 190)
//     the quad that continues the last piece queued without a
//     call (no clip, no pending untextured drawing, no gradient;
//     anything else the polygon's way), the axis-aligned snap
//     without the zero terms, the render-state id bumped inline
//   the axis-aligned quad's four snaps and finiteness tests       2,069.9       526   (DrawImageFill 341)
//     done on the four coordinates at once (the whole-float
//     floor for a sum with +0.5, which is never -0)
//   texture resolution of an entry loaded with a record of its    2,032.7       489
//     own read in place (no call into the manager's Get)
//   the quad's style (state word, blend factors, colour pair)     2,006.7       454
//     kept for the next quad of the same tint, flags, dark
//     colour and texture kind
//   the plain fill's record kept out of memory (the other modes   1,984.7       432   (DrawImageFill 284)
//     take a copy), the finiteness of the four coordinates read
//     as one mask
// At 50,000 sprites (cachegrind as above, frames 13..42, a sprite a frame): instructions 2,293.1 -> 1,986.1, data
// reads 607 -> 534 and writes 305 -> 227; D1 misses 13.21+4.13 before and after, LL 7.07+2.15 -> 7.09+2.15: no
// line more. Not taken: the first cut of the quad way with the batch's push, the style and the corner transform
// left out of line by the compiler, 2,308.8 (+17 over the base): each forced inline above.
// A script's call of an item method (sprites[i]:SetX(x)), callgrind, frames 13..42 of 10,000 sprites, instructions a
// sprite (whole frame / 10,000; the call, ShapeMethod<SetX> inclusive), the base the commit before these steps; the
// churn game a frame:
//   step                                                              frame     call   churn
//   before (getThis 288, UpdateTransform 136, getFloat 48)            2,300.6   503    2,196,537
//   getFloat inline: lua_tonumberx, the float range tested in line    2,297.5   500
//   the Lua and script libraries call shared libraries through the    2,288.7   491    2,181,454
//     GOT (-fno-plt): one jump less an API call, nine a call here
//   getThis's table path inline in the item methods' adapter, the     2,270.6   473    2,174,879
//     state's key (lua_getallocf, the allocator test) inline
//   UpdateTransform unions the owner's rectangle itself, the rest     2,258.6   461    2,149,276
//     of GrowClipBounds called only when the owner grew (136 -> 124)
// The call's Lua API part is now 249 (lua_rawget 65, lua_touserdata twice 41, lua_rawgeti 39, lua_getiuservalue 31,
// lua_tonumberx 29, lua_settop 22, lua_type 14, lua_getallocf 8); its own code with the engine's 212. gamehost's text
// 1,664,274 -> 1,700,196 bytes: the adapter inline in its 62 methods 21 K, -fno-plt's longer calls and getFloat
// inline 17 K. Not taken: the inline path in an adapter helper of its own (one call left), 2,282.7 and 485. Left as
// they are: the key in lua_getextraspace (a state not made by the engine leaves it unset, so it cannot tell such a
// state), and the values getThis pushes left for the call's return to drop (an absent argument would then read them).
// The image quad's steps and the method call's steps together (with the churn row's, bench_frame_rows), against the
// commit before them, callgrind as above (binary paths of one length): 23,007,892 -> 19,427,871 instructions a frame
// at 10,000 sprites (2,300.8 -> 1,942.8 a sprite, -15.6 %). CPU on one core, base and after in turn, two copies of
// each binary, four iterations a run, ms a frame and ratios min / median. Two rounds on a quiet spell of the host
// (LÖVE 0.96-1.04 ms at 10,000, 4.68-4.94 ms at 50,000):
//   row      gamehost CPU base -> after           cpu_ratio_vm_out base -> after
//   10,000   1.40, 1.46, 1.45, 1.38 -> 1.24,      1.19/1.26, 1.23/1.24, 1.21/1.23, 1.21/1.24 -> 1.03/1.07, 1.07/1.11,
//            1.27, 1.26, 1.27                     1.06/1.11, 1.13/1.14
//   50,000   8.07, 8.72, 8.04, 7.97 -> 7.71,      1.49/1.53, 1.56/1.58, 1.42/1.51, 1.49/1.51 -> 1.33/1.44, 1.42/1.43,
//            7.76, 7.39, 7.85                     1.36/1.38, 1.36/1.48
// Four rounds before those, on a disturbed host (LÖVE 1.3-1.7 ms at 10,000 in most runs), the runs with LÖVE's
// figure at its quiet level agree: 10,000 0.84/1.23, 1.15/1.20, 1.20/1.25, 1.26/1.34 -> 1.12/1.12, 1.10/1.12; 50,000
// 1.28/1.60, 1.70/1.73, 1.55/1.56 -> 1.35/1.37, 1.33/1.44, 1.41/1.48, 1.48/1.59.
// The script's pass alone (the same game with the SetX call taken out of its loop), one core, a rough check on a quiet
// spell: 10,000 sprites 1.72 - 0.91 ms before (about 80 ns a call, the same when the calls go to eight sprites only:
// instructions, not memory, at this size), 1.32 - 0.74 ms after (about 58 ns); at 50,000 before 9.2-9.6 against 4.8-5.5
// ms without the calls.
// A move asking ahead: a draw leaves each item its place in the owner's display list, and a move of an item at a
// place that still holds asks for the move's three item lines of the item eight places on and the two element lines of
// the one four places on (a script moving its objects in the order they were placed reaches them next). Callgrind,
// frames 13..42, runs started alike, instructions a frame: 10,000 sprites 19,426,700 -> 19,725,296 (+29.9 a sprite),
// churn 2,097,806 -> 2,102,428, labels 19,189,636 -> 19,189,898. At 50,000 sprites in one process, the asking turned
// on in every other frame only (400 frames, frames 10..400, three runs, the turned-on parity changed between runs):
// mean frame 7.80 / 8.31 / 8.68 ms with it against 8.73 / 9.42 / 9.74 without. The first cut kept the asking in a
// function of its own, which the compiler found to have no effect (reads and prefetches only) and dropped with its
// call: in line, the prefetches stay. CPU on one core, the base (the commit before) and after in turn, two copies of
// each binary, four iterations a run, two rounds, ms a frame and ratios min / median:
//   row      gamehost CPU base -> after           cpu_ratio_vm_out base -> after
//   10,000   1.22, 1.34, 1.33, 1.31 -> 1.22,      1.05/1.08, 1.03/1.08, 0.96/1.06, 0.96/1.04 -> 1.06/1.08, 1.02/1.06,
//            1.32, 1.51, 1.32                     0.87/1.03, 1.04/1.06
//   50,000   7.58, 8.45, 9.52, 8.71 -> 6.65,      1.42/1.45, 1.50/1.53, 1.25/1.48, 1.33/1.45 -> 1.11/1.16, 1.20/1.23,
//            6.91, 6.83, 7.14                     1.18/1.20, 1.16/1.20
// LÖVE 4.64-5.06 ms at 50,000 (one run of the base 5.78), 0.97-1.13 at 10,000 (one run 1.29).
// With the churn row's steps of the same round (bench_frame_rows), two more rounds as above, the runs with LÖVE at its
// quiet level: 10,000 1.29, 1.25, 1.28, 1.29 -> 1.30, 1.33, 1.25 ms (vm_out 0.99/1.09, 1.01/1.06, 1.05/1.08, 1.04/1.06
// -> 1.04/1.08, 1.09/1.10, 1.04/1.07); 50,000 8.35, 7.50, 8.03, 8.06 -> 6.98, 7.09, 6.83 ms (vm_out 1.31/1.48,
// 1.27/1.34, 1.41/1.46, 1.48/1.50 -> 1.17/1.25, 1.18/1.25, 1.21/1.22), LÖVE 4.86-5.05 ms; callgrind at 10,000
// 19,726,572 a frame.
// The rows at 10,000, 50,000 and 100,000 sprites. Cachegrind (D1 48K 12-way, LL 32M 16-way, 64-byte lines; the
// frames 13..22 of a 12- and a 22-frame run, gamehost alone, rasterising off), a sprite a frame:
//   sprites    instructions   D1 misses read + write   LL misses read + write
//   10,000     1,984.6        12.40 + 5.14              0.13 + 0.21
//   50,000     1,971.4        12.34 + 5.13              6.52 + 2.59
//   100,000    1,976.0        12.32 + 5.13             11.80 + 5.11
// What a sprite does and the lines it touches are the same at every size; from 50,000 on they no longer stay in
// cache between the script's pass and the draw, and at 100,000 every one comes from memory (about 1.1 KB a sprite,
// 110 MB a frame, where LÖVE's sprites take a number each and their vertices). The lines at 100,000: the Lua side
// 3.7 (the object's table and node, its box, the script's arrays), the item 4 in the draw (its first line for the
// call, the renderer and concatenated state, the line the walk writes the display index into, the local state's
// tail) and 3 in the move (the first line for the element, flags and bounds, the local state's tail written), the
// working element 2 in each pass, the vertices written 1.9. Perf (cpu-clock; other builds kept the machine at a load
// of about 20), 10,000 -> 100,000: UpdateTransform 11.1 -> 11.8 % of samples, the walk (TreeItemMovieClip::Render)
// 2.2 -> 6.6 %, CMyShapeRenderer::Render 4.6 -> 6.0 %; the walk's samples lie on the read of the element pointer of
// the item two places on, whose line was asked for two items before.
// Tried, in one process at 100,000 sprites with the prefetch distances switched every other frame (400 frames, mean
// CPU ms of odd and even frames, both orders): no prefetching 29.6-29.7 against 22.4-22.8 with today's (the walk 4
// items and 2 elements on, the move 8 and 4): the asking takes a quarter off; 16 / 8 in both passes +1 and +2 %, 32 /
// 16 -2 and -0.3 %, within the alternation's noise: the frame is bound by how many lines it moves, not by how late it
// asks for them, so the distances stay. The heap in 2 MB pages (glibc.malloc.hugetlb=1: 223 MB of the 300 MB in huge
// pages), nine alternating pairs of runs at 100,000, CPU ms a frame 4 KB / 2 MB pages: 18.2/18.2, 20.3/19.4,
// 24.6/19.6, 28.6/21.6, 20.2/20.7, 20.0/24.1, 24.6/26.5, 28.1/26.2, 21.9/21.1: no effect that the load lets show
// (and none that cachegrind can count); not taken.
// The rows on that machine (load 15-25), one run of four iterations, ms a frame and us a sprite:
//   row       gamehost CPU   a sprite   LÖVE CPU   a sprite   cpu_ratio min / median   cpu_ratio_vm_out
//   10,000    2.35           0.235      2.05       0.205      0.77 / 1.19              0.58 / 0.94
//   50,000    10.93          0.219      6.76       0.135      1.43 / 1.58              1.28 / 1.41
//   100,000   23.05          0.231      15.49      0.155      1.03 / 1.56              0.72 / 1.37
// gamehost's cost a sprite at 50,000 and 100,000 against 10,000's: 0.93 and 0.98 (LÖVE's 0.66 and 0.76). The run
// before: 0.26 / 0.28 / 0.19 us a sprite; the run after: 0.290 / 0.218 / 0.220 (LÖVE 0.226 / 0.162 / 0.158), cpu_ratio
// 0.95 / 1.16, 1.23 / 1.35, 1.18 / 1.39, vm_out at 100,000 1.06 / 1.24. The quiet-machine rows decide.
// The item's lines, again at 100,000 sprites: the fields a draw and a move of a plain sprite read in the item's first
// three lines, a leaf's combined state made for its draw call alone (a clip keeps its own, which its items read), the
// list place written by the walk only when it moved (a draw dirties no line of an item that keeps its place), a move
// of the position alone (SetX, SetY, SetPos over a current state) leaving the state's colour, blend and scale type,
// R offset and an untransformed element's identity as the last update made them (the element's second line no
// longer read), and the walk asking for the element's line past the header too. Cachegrind as above (frames 13..22
// of a 12- and a 22-frame run, gamehost alone, rasterising off), a sprite a frame, before -> after:
//   sprites    instructions      D1 misses read + write         LL misses read + write (lines from memory)
//   10,000     2,009 -> 1,979    12.39 + 5.14 -> 12.39 + 3.14   0.10 + 0.20 -> 0.10 + 0.20
//   50,000     2,013 -> 1,970    12.34 + 5.13 -> 12.33 + 3.13   6.82 + 2.48 -> 3.15 + 1.22   (9.31 -> 4.37)
//   100,000    2,026 -> 1,951    12.33 + 5.13 -> 12.33 + 3.13   11.82 + 5.11 -> 11.63 + 3.10 (16.93 -> 14.73)
// The Lua library's part moves by +-40 with the collector's steps; the engine's own (without it) is 973 -> 976 at
// 10,000 (the walk's second request and its test of the list place +2, the method adapter +2; the move's kept values
// and the unset draw state give back what their tests cost). The steps at 100,000, LL read + write: the draw's fields
// in three lines with its combined state off the item 11.74 + 4.10 (a draw reads three item lines and writes none,
// where it read four and wrote two); the move of a position alone 11.63 + 3.10. At 50,000 the frame's lines now half
// fit a 32M LL (about 670 bytes a sprite touched a frame). The 14.7 lines left at 100,000: the Lua side 3.5 (the
// object's table and node and the script's arrays 2.25, the box 1.25), the move the item's three lines and the
// element's first, the draw the item's three lines and the element's first and third, the vertices written 1.94 and the
// driver's copy 0.19. Three item lines a pass is the least these fields allow: a draw reads 166 bytes from the item's
// start (118 past its base); a move of a position reads or writes 46 past the base (flags, list place, bounds, the
// translation, the local rectangle), but the translation lies inside the local state between its matrix head and its
// values, so only 4 other bytes can share its line. Fewer lines would take a draw list of its own (a plain image
// sprite's draw fields in list order, kept in step with every change of item, element, renderer and list), not built
// here.
// The walk's request for the element's third line, in one process at 100,000 sprites with the request on every other
// frame (os.clock between frames, frames 10..400, six runs): frames with it 0.04-1.01 ms faster in every run, 0.54
// (2.3 %) on average; the same runs without the switch put the parities -0.25..+0.25 apart. (Tried above while a draw
// and a move read four and three lines of the item and a move the element's second, the request cost time.) The
// move's kept values switched the same way (four runs): within 0.1 ms (0.4 %) either way, as the runs without the
// switch; the element's second line, asked for four items ahead, cost no time that shows.
// CPU (os.clock, frames 10..200), gamehost alone on one core of the shared machine (load 8-12), base and after in
// turn, two copies of each binary, four rounds, ms a frame min / median:
//   sprites    base             after            us a sprite (median) base -> after
//   10,000     1.26 / 1.31      1.25 / 1.32      0.131 -> 0.132
//   50,000     6.63 / 7.49      6.78 / 7.43      0.150 -> 0.149
//   100,000    14.40 / 15.85    13.67 / 15.33    0.159 -> 0.153
// a sprite at 100,000 against 10,000: 1.14 / 1.21 before, 1.09 / 1.16 after (min / median). The rows next to LÖVE on
// that machine, two runs of four iterations each, base and after one after the other, cpu_ratio min / median and
// gamehost's us a sprite (median):
//   row       base                                      after
//   10,000    1.17 / 1.30, 1.31 / 1.38 (0.149, 0.156)   1.31 / 1.37, 1.10 / 1.17 (0.170, 0.220)
//   50,000    0.88 / 1.40, 0.94 / 1.48 (0.143, 0.165)   1.08 / 1.28, 1.25 / 1.39 (0.162, 0.202)
//   100,000   1.43 / 1.50, 1.25 / 1.33 (0.160, 0.229)   1.02 / 1.41, 1.05 / 1.14 (0.164, 0.185)
// LÖVE's own figure moved from 0.101 to 0.178 us a sprite between these runs (9.8 to 16.5 ms at 100,000): the load
// decides these rows, not the code. The quiet-machine rows decide.
// The draw walk's distance, items asked for 4 -> 8 places ahead (their elements 2 -> 4). At 100,000 sprites the walk's
// samples (perf, timer) lie on its prefetches, not on its reads: at four places the lines it asked for were still
// on their way. gamehost alone, 150 frames, pinned to one vCPU (this host's vCPUs differ: the same binary ran 14.3-15
// ms a frame on some and 21-22 ms on others), the builds run in turn, ms a frame min / median and the median of the
// rounds' after / base:
//   100,000 sprites, 10 rounds   14.08 / 14.42 -> 13.25 / 13.86   0.957
//   100,000, 8 rounds (slower)   18.66 / 23.30 -> 18.59 / 21.78   0.936
//   10,000, 10 rounds, 600 frames 1.297 / 1.323 -> 1.297 / 1.318  0.997
// Tried in the same way and not taken: 6, 12 and 16 places (1.04, 0.97 and 0.99 of 8, within the rounds' spread); the
// move asking 16 items ahead instead of 8 (0.97 alone, 1.02 on top of the draw's 8); the Lua object of the sprite a few
// calls on, asked for by the stride of the tables the method was called on (1.02-1.03), or of its boxes (1.00-1.01);
// one line of the item 32 or 64 places on in both passes, so that its page is translated early (1.02, 0.97); the C
// library's heap on transparent huge pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=1, 0.97, within the spread). With the
// draw left out the frame took 0.80-0.90 of its time, but so the move's requests ahead were left out too (they follow
// the draw's places).
// The rows with both programs on one CPU (the raster-off environment's `taskset`): unpinned, each program lands on a
// vCPU of the scheduler's choice, and this host's vCPUs differ by the moment. Pinned to one, either program ran 1.3
// to 1.7 times slower on some vCPUs than on others (100,000 sprites, ms a frame: LÖVE 9.6 on the fastest, 15.9-16.8
// on three others; gamehost 15.2 against 19.8-22.0), LÖVE the more: the ratio fell from 1.58 there to 1.24-1.35. Left
// unpinned, two runs of the 100,000 row gave LÖVE 16.2-16.5 ms and ratios 1.08-1.27, where pinned runs just before
// and after gave 9.9-10.0 ms and 1.53 twice: what were read as a quiet and a slow machine were mostly the vCPUs the
// programs landed on. Pinned, a fast vCPU, ratio min / median and us a sprite (median), gamehost / LÖVE:
//   10,000    1.18 / 1.23   0.127 / 0.103
//   50,000    1.31 / 1.33   0.132 / 0.099
//   100,000   1.43 / 1.53   0.151 / 0.100
// gamehost's cost a sprite grows 1.03 and 1.19 times from 10,000 (LÖVE's stays flat), so even a flat gamehost would
// stand at the 10,000 row's ratio, 1.23, at 100,000. Of that, the script VM's part (vm_gap_ms: Lua 5.4 against
// LuaJIT running the same loop) is 0.15 ms at 10,000 and 1.65 ms at 100,000 (vm_out 1.09 and 1.36).
// Tried and not taken: an item laid out so that a move of a plain sprite's position reads and writes two of its lines
// instead of three (the display index in the base's spare bytes, the bounds in the base's line, a copy of the working
// element's pointer with the flags, the local rectangle and the local state up to its translation in the second
// line; the draw still reads three). Cachegrind (as above, 22-frame runs at 100,000): LL misses read the same, write
// -1.0 a sprite a frame, instructions the same. CPU, gamehost alone on one vCPU, two copies of each build, builds in
// turn: after / base 0.96 (20 rounds, medians 14.60 -> 13.87 ms, least 13.00 -> 13.01) and 0.98 (14 rounds, most on a
// slow vCPU). A few percent at most, inside this host's spread, for a second copy of a pointer that every later change
// of the working element would have to keep equal: the frame at 100,000 is not bound by the count of lines it moves.
// Where a sprite's time goes, by leaving parts of the script's loop out: gamehost alone on one vCPU, 600 frames at
// 10,000 and 300 at 100,000, four rounds, CPU ms a frame (the spread of the rounds; one round of the 10,000 rows,
// on a slow spell of the vCPU, left out):
//   loop                                                   10,000        100,000
//   the script's arrays alone, no call (the draw's cost)   0.63 - 0.70   6.5 - 7.5
//   GetX in place of SetX (the call, no update)            1.12 - 1.21   12.7 - 16.2
//   SetX, the row as it is                                 1.29 - 1.34   13.4 - 15.5
// The call costs 67 ns a sprite at 10,000 and 80 at 100,000 (medians). GetX costs nearly as much as SetX: the time goes
// in reaching the element from the script (the Lua 5.4 call and the lines of the object, the item and the element),
// and the update's own work is the smaller part, so putting the update off until the draw would save little.
// Tried and not taken, 100,000 sprites, gamehost alone on one vCPU, builds in turn (6-8 rounds), median of the rounds'
// after / base (two copies of the base binary: 1.01):
//   the batch drawn as soon as a run of 65,536 vertices is full, so the frame's vertices    0.98, 1.01
//   stay in cache until drawn, and as soon as 8,192 or 32,768 are queued                    0.97, 0.98; 1.01
//   the Lua object's table and box asked for 8 and 16 objects on by their size classes      1.00, 1.00
// How much the items' draw can be worth at most: a build whose walk, in place of each item's draw, read the item's
// local matrix and wrote a quad's 64 bytes into a ring of its own (the walk, its requests ahead and the display index
// kept; nothing handed to GL). gamehost alone on one vCPU, builds in turn, CPU ms a frame min / median:
//   vCPU, rounds     sprites   the row as it is   no item drawn    that build with its draw
//   a, 5             100,000   13.29 / 13.87      10.05 / 10.45    12.83 / 13.19
//   a, 5             10,000    1.258 / 1.278      0.904 / 0.917    1.215 / 1.248
//   b, 4             100,000   14.99 / 15.76      11.70 / 12.00    14.47 / 15.28
//   b, 4             10,000    1.221 / 1.418      0.908 / 1.096    1.212 / 1.502
// The items' draw costs 34 and 36 ns a sprite at 100,000 and 10,000 on vCPU a (38 and 32 on b): it grows little if
// at all. The growth lies in the script's pass (92 -> 105 ns a sprite on vCPU a). LÖVE's whole frame on vCPU a just
// after: 9.32 ms (cpu_ratio 1.37 / 1.41). So gamehost with no item drawn takes 1.12 times LÖVE's frame; with the
// script's pass as it is, a ratio of 1.3 leaves the draw 17 ns a sprite, half of what it costs. A draw list of its
// own for plain sprites would get less than the 25 % above: it would still hand each quad's vertices to GL (the ring
// above stays in cache and is never drawn), and every move would write its entry too.
// Tried the same way, no gain that shows: Debian's static Lua library in place of the shared one (2,008 instructions
// a sprite against 1,978; at 10,000 0.97 and 0.98 where a copy of the base gave 1.00 and 1.02, at 100,000 0.97 where
// it gave 0.98; on a disturbed vCPU 1.03 and 1.01 where it gave 0.95 and 1.01), -O3 (1,979 instructions a sprite;
// 0.91, 1.03 and 0.98 on disturbed vCPUs), and the C library's heap in transparent huge pages (225 MB of 300 in huge
// pages; 1.06 at 100,000 where the copy gave 1.03). The frame at 100,000 allocates nothing, so the collector does not
// run in it.
// The 100,000 row against the 10,000 row of the same run, on two vCPUs: gamehost's cost a sprite grew 1.14 times
// (0.132 -> 0.151 and 0.134 -> 0.152 us) while LÖVE's fell 2 and 8 % (its fixed costs a frame spread over more
// sprites). A gamehost whose cost a sprite did not grow at all would stand at 1.29 and 1.35 there: 1.3 at 100,000
// needs the frame's own work cheaper, not only the growth gone. Perf (timer), 10,000 -> 100,000: the walk
// (TreeItemMovieClip::Render) 1.6 -> 8.0 % of samples, nearly all on its requests ahead (the item eight places on,
// the element four on); UpdateTransform 7.0 -> 9.6 %. The frame is the main thread's user time (system time under
// 1 %, the other thread idle). Tried and not taken, gamehost alone on one vCPU, builds in turn, median of the
// rounds' after / base, with a copy of the base run alongside:
//   step                                                                   100,000      copy   10,000   copy
//   the Lua object's table and box asked for by the move six items on,     0.99 (1.03)  0.98
//     at the addresses the last call on each left (its table's nodes
//     three on as well)
//   the requests ahead of the walk and the move as locality 2, as          0.99, 0.98   0.99
//     non-temporal ones
//   the walk drawing a plain image symbol itself: the same tests, the      1.01         1.05   0.98     0.99
//     state combined, then straight into the shape renderer's image case
//     (the item's Render, RenderWith and the renderer's dispatch left
//     out): 1,976 -> 1,911 instructions a sprite (callgrind, 10,000)
// The calls between the walk and the quad's fill cost 65 instructions a sprite and no time that shows: the draw's
// 34-38 ns a sprite lie in its work and its lines, not in how it is reached.
// This host's memory, one vCPU, a pass over 300,000 records laid side by side, ns a record (least of five): 512-byte
// records of which 1, 2, 3, 4 or all 8 lines are read, 8.7, 15.6, 17.5, 22.0 and 18.1; a 512-byte record (3 lines)
// with a 448-byte one (2 lines) beside it in a stream of its own, 42-57, against 24-29 for the 512-byte one alone and
// 34-37 with a 224-byte one. Past a line or two, a pass pays for every line its records span, read or not: what
// counts at 100,000 sprites is the bytes an item's records take, not the lines a frame reads of them.
// So the item's working element, read by both passes, no longer shares a 384-byte block with the original, which no
// frame reads: the working copy takes 3 lines of a pool of whole-line runs (192 bytes) and the item 7 (448 bytes, 512
// before; line-placed blocks need no room to be moved onto a line there). gamehost alone on one vCPU, builds in turn,
// a copy of each, median of the rounds' after / base (the base's copy):
//   100,000, 8 rounds, vCPU 0   0.940, 0.915 (0.978)   a pass's own CPU (a timed build): draw 5.66-6.28 ->
//   100,000, 6 rounds, vCPU 6   0.944, 0.953 (0.998)   5.07-5.43 ms, the script's pass the same
//   10,000, 8 rounds, vCPU 0    0.983, 0.984 (1.017)
// The benchmark's rows after, vCPU 0, two runs, ratio median / min and us a sprite gamehost / LÖVE: 100,000 1.43 /
// 1.40 and 1.44 / 1.39, 0.145 / 0.102 and 0.141 / 0.098 (before, in turn: 1.51, 0.155 / 0.101); gamehost's growth
// from 10,000 within 1.01. Not taken, the same way: the item in 6 lines (a stand-in build without its cached world
// matrix) 1.005 and 1.001 (the copy 1.009); the batch drawn as soon as a run is full, again, 1.027 and 1.003 (1.010).
// A method's check of its object's box reads the class tag from the box's bytes, after the pointer, instead of its
// user value: instructions a sprite a frame (callgrind, 10,000, frames 13..42) 1,990 -> 1,938. CPU, the same way as
// above, 10 rounds on vCPU 6 at 10,000: medians 1.294 and 1.304 -> 1.265 and 1.280 ms (0.97-1.00 of the base); at
// 100,000, 6 rounds, 0.99 and 0.97 where the base's copy gave 0.93: the 16 bytes the box gains show no cost there.
// With client arrays the GL driver finds a draw's vertex range by scanning every index (Mesa's min/max loop: 2.8-3.6 %
// of the samples at 100,000 sprites). The ES2 engine now names the range with glDrawRangeElements where the context
// is ES 3 or later (Mesa answers an ES 2 request so): 1,938 -> 1,896 instructions a sprite (callgrind, 10,000), the
// driver's loop gone from the profile; 100,000, gamehost alone on one vCPU, builds in turn, after / base 0.984 and
// 0.985 (the base's copy 1.024).
// The item's unread lines cost nothing in the frame: 256 bytes added past its last member (7 -> 11 lines), 0.980 and
// 0.985 of the base on a fast spell of the vCPU, 0.993 and 0.978 on a slow one. The passes pay for the lines they
// read; the record microbenchmark above overstated what a frame pays for its records' span.
// An item's box, read by every method call, holds no user value: its class tag was already in its bytes, and its home
// (the table it was set into) lies beside it in the state's table of lone boxes, weakly. 48 bytes where it took 96,
// its pointer past the first line. Cachegrind at 100,000 (as above, frames 13..22 of a 12- and a 22-frame run), a
// sprite a frame:
//   step                                   instructions   D1 misses read + write   LL misses read + write
//   before                                 1,889          12.40 + 3.13             11.93 + 3.11
//   the box without user values            1,956          11.64 + 3.13             11.00 + 3.08
//   not taken: such a box in a whole line   1,876          11.90 + 3.13             11.39 + 3.10
// (instructions move with the collector's steps). A script that walks its objects in the order they were made reads
// their 48-byte boxes packed, four to three lines; in whole lines each takes one. CPU at 100,000, builds in turn, six
// rounds: 0.988 and 0.975 of the base. The churn game (1,000 objects made and removed a frame, callgrind) 12,714 ->
// 12,198 instructions an object: no user values to set when a box is made.
// Not taken: the render-state product skipped under a parent whose matrix is the identity (exact whenever the child's
// entries are finite and none is -0). No item here has one: the top clip turns y over (0, 768 translated).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/love_peer.h"
#include "bench/support/row_next_to_love.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kFrames = 200;
constexpr int kWidth = 1024, kHeight = 768, kSide = 32;
const char* const kScreen = "-screen 0 1024x768x24";

std::string GradientPng() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            rgba.insert(rgba.end(), {uint8_t(x * 255 / (kSide - 1)), uint8_t(y * 255 / (kSide - 1)), 128, 255});
        }
    }
    return kelo_test::EncodePng(kSide, kSide, rgba);
}

// What the script does every frame, and what the same loop runs with when its script VM's part is timed alone:
// objects of a class table whose SetX is a near-empty C function (kelo_bench::TimeScriptVm's `nothing`), reached as
// the engine's objects reach theirs.
const char* const kSpritesFrame = "for i = 1, N do local x = (xs[i] + 1) % W; xs[i] = x; sprites[i]:SetX(x) end";
const char* const kSpritesVmSetup = R"(local class = {SetX = nothing}
class.__index = class
local sprites, xs = {}, {}
for i = 1, N do sprites[i] = setmetatable({}, class); xs[i] = i * 37 % W + 0.0 end)";

// The peer's love.update and love.draw: sprite i starts at ((i * 37) % W, (i * 91) % H) and every frame moves 1 px
// right, wrapping at W; the sprites are named items the root's onEnterFrame moves.
std::string MainScript(int sprites) {
    return kelo_bench::RowScript("local N, FRAMES, W = " + std::to_string(sprites) + ", " + std::to_string(kFrames) +
                                     ", " + std::to_string(kWidth - kSide) +
                                     "\nlocal sprites, xs = {}, {}\n"
                                     "for i = 1, N do sprites[i] = game[\"s\" .. i]; xs[i] = sprites[i]:GetX() end",
                                 kSpritesFrame, "sprites");
}

// The main timeline's keyframe loads the script (it runs once: the one-frame timeline stays in its span) and places
// the sprites, named s1 .. sN so the script can reach them.
std::string Description(int sprites) {
    std::string d = R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1,
      "canvas": [0, 0, 1024, 768]}, "symbols": [{"type": "image", "name": "Dot", "file": "dot.png"}],
      "scenes": [{"layers": [{"name": "sprites", "keyframes": [{"duration": 1,
      "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()", "elements": [)json";
    for (int i = 1; i <= sprites; ++i) {
        d += (i > 1 ? "," : "") + std::string(R"({"type": "symbol", "symbol": "Dot", "name": "s)") + std::to_string(i) +
             R"(", "x": )" + std::to_string(i * 37 % (kWidth - kSide)) + R"(, "y": )" +
             std::to_string(i * 91 % (kHeight - kSide)) + "}";
    }
    return d + "]}]}]}]}";
}

bool MakeBundle(const kelo_test::TempDir& dir, int sprites, std::string* error) {
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(Description(sprites), &movie, error)) return false;
    dir.Write("app.kelo", std::string(movie.begin(), movie.end()));
    dir.Write("media/image/dot.png", GradientPng());
    dir.Write("media/script/main.lua", MainScript(sprites));
    return true;
}

// How Mesa rasterises for both programs.
enum class Raster { kDefaultThreads, kOneThread, kOff };

// Both programs see the same environment: one X server each, no sound device, Mesa's raster threads as asked; with
// rasterising off, one CPU (kelo_bench::OneCpuPrefix).
std::string Environment(Raster raster) {
    return (raster == Raster::kOff ? kelo_bench::OneCpuPrefix() : std::string()) +
           "env -u SDL_VIDEODRIVER -u LP_NUM_THREADS -u GALLIUM_NOOP SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null " +
           (raster == Raster::kOneThread ? "LP_NUM_THREADS=0 " : "") +
           (raster == Raster::kOff ? "GALLIUM_NOOP=1 " : "") + "xvfb-run -a -s '" + kScreen + "' ";
}

void BM_SpriteFrameNextToLove(benchmark::State& state, int sprites, Raster raster) {
    kelo_test::TempDir dir;
    std::string error;
    if (!MakeBundle(dir, sprites, &error)) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string gamehost = kelo_bench::GamehostCommand(Environment(raster), size, kFrames, dir.path());
    const std::string love = "SPRITES=" + std::to_string(sprites) + " FRAMES=" + std::to_string(kFrames) + " MOVE=1 " +
                             Environment(raster) + "love '" KELO_LOVE_SPRITES_PEER "'";

    const std::string vmSetup =
        "local N, W = " + std::to_string(sprites) + ", " + std::to_string(kWidth - kSide) + "\n" + kSpritesVmSetup;

    kelo_bench::RowFigures figures;
    if (!kelo_bench::RunRowIterations(state, gamehost, love, vmSetup, kSpritesFrame, kFrames,
                                      kelo_bench::IterationTime::kWall, &figures)) {
        return;
    }
    state.counters["gamehost_wall_ms"] = kelo_bench::Median(figures.hostWall);
    state.counters["love_wall_ms"] = kelo_bench::Median(figures.loveWall);
    state.counters["love_draw_calls"] = figures.loveDrawCalls;
    state.counters["wall_ratio"] = kelo_bench::Median(figures.wallRatio);
    kelo_bench::SetRowCounters(state, figures, sprites, "sprite");
    // Against the first raster-off row this process ran: how a sprite's cost grew with the scene.
    if (raster == Raster::kOff) {
        const double hostPerSprite = kelo_bench::Median(figures.hostCpu) * 1000 / sprites;
        const double lovePerSprite = kelo_bench::Median(figures.loveCpu) * 1000 / sprites;
        static double smallestHost = 0, smallestLove = 0;
        if (smallestHost > 0) {
            state.counters["gamehost_per_sprite_growth"] = hostPerSprite / smallestHost;
            state.counters["love_per_sprite_growth"] = lovePerSprite / smallestLove;
        } else {
            smallestHost = hostPerSprite;
            smallestLove = lovePerSprite;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_SPRITES_PEER)) {
        std::printf("bench_sprite_frame: skipped, %s is not installed (peer " KELO_LOVE_SPRITES_PEER ")\n", missing);
        return 0;
    }
    const struct {
        const char* name;
        int sprites;
        Raster raster;
    } runs[] = {{"BM_SpriteFrameNextToLove/default_raster_threads", 10000, Raster::kDefaultThreads},
                {"BM_SpriteFrameNextToLove/one_raster_thread", 10000, Raster::kOneThread},
                {"BM_SpriteFrameNextToLove/raster_off/10000", 10000, Raster::kOff},
                {"BM_SpriteFrameNextToLove/raster_off/50000", 50000, Raster::kOff},
                {"BM_SpriteFrameNextToLove/raster_off/100000", 100000, Raster::kOff}};
    for (const auto& run : runs) {
        kelo_bench::ConfigureRow(
            benchmark::RegisterBenchmark(run.name, BM_SpriteFrameNextToLove, run.sprites, run.raster));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
