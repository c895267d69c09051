// Two frames of gamehost next to LÖVE 11.4 doing the same, each in a 1024 x 768 window of its own Xvfb server with
// Mesa's rasterising switched off (`GALLIUM_NOOP=1`): what is left is each program's own CPU, what a game on a real
// GPU pays. CPU ms per frame over frames 10..200 as each program measures it itself; each iteration runs both,
// alternating which goes first; medians and minima over the iterations, ratios gamehost / LÖVE.
//  - changing_labels: 1,000 labels whose text changes every frame (DejaVu Sans 16 px), the peer printing the same
//    strings with love.graphics.print (bench/peers/love-changing-labels);
//  - churn: 167 objects made (AddSymbol, placed) and removed (Remove) a frame, each a 32 x 32 image, the peer making
//    and dropping 167 plain Lua tables and drawing each (bench/peers/love-churn).
// LÖVE runs its scripts under LuaJIT, gamehost under Lua 5.4, so each iteration (here and in bench_sprite_frame) also
// times the row's own loop (the text its script runs) alone in this process, frames 10..200 in thread CPU, under the
// Lua 5.4 library gamehost links with its allocator and under LÖVE's LuaJIT 2.1 (libluajit-5.1.so.2, loaded binding
// its own API calls inside it), every engine method a near-empty C function entered through the VM's classic C API
// (bench/support/script_vm.h): vm_lua54_ms, vm_luajit_ms, vm_gap_ms (their difference; medians), and
// cpu_ratio_vm_out(_min) = (gamehost CPU - gap) / LÖVE CPU, paired by iteration as cpu_ratio. A gap where LuaJIT is
// the slower (its trace of the label loop can abort on string.format) is reported and not taken out: the ratio with
// the gap out is never above cpu_ratio. These counters replace the rows BM_ScriptVm* of the figures below.
// LÖVE and Xvfb are benchmark-only dependencies (Debian's `love`, `xvfb` and `xauth`): without them the rows next to
// LÖVE say so and are skipped.
//
// The four rows with rasterising off (the sprites are bench_sprite_frame's raster_off rows), gamehost's CPU ms per
// frame / LÖVE's as min / median of same-run ratios, each program pinned to one core of an 8-core machine that
// seven other builds kept at a load of about 35 (so the times are noisy: callgrind's instruction counts of gamehost
// per frame, frames 13..42 of a 12- and a 42-frame run, are the steady figure), before and after the per-item
// path without casts, the render-state product written out and the text pages' row copies:
//
//   row                         before       after        gamehost instructions a frame     Lua 5.4 VM's share
//   10,000 moving sprites       1.52 / 2.17  1.27 / 2.45  33.5M -> 30.9M (3,351 -> 3,094   28 -> 31 %
//                                                         a sprite)
//   50,000 sprites              1.72 / 2.66  1.92 / 2.61  CPU 16.0 -> 17.9 ms, LÖVE 6.5: 5.5-5.8 x the 10,000 row
//                                                         (LÖVE 5.0 x): linear within the noise
//   1,000 labels, text changing 3.37 / 3.68  2.57 / 2.80  100.2M -> 67.6M (-33 %)       2.4 -> 3.5 %
//   167 objects made, removed   1.19 / 1.57  1.25 / 1.40  4.06M -> 3.89M (24.3k -> 23.3k   52 -> 55 %
//                                                         an object)
// (the label row from its own run, base and after side by side: after / before CPU 0.73-0.77.)
// The label row again after text pages upload once a page a frame, text images are cleared only where a page reads
// them and glyphs are drawn row by row: 67.6M -> 38.4M instructions a frame (LÖVE 13.5M: 5.0 -> 2.8 x);
// glTexSubImage2D 1,000 -> 3 a frame (one a page), glBindTexture 1,257 -> 260 (the rest are the draws: 257 a frame,
// the labels' texts lying on three pages in no order of drawing). CPU ratio, base and after side by side in one run
// at a load of about 10: median 2.34 / 2.52 -> 2.00 / 2.13, min 1.85 / 2.27 -> 1.44 / 1.90; gamehost CPU 5.9-6.6 ->
// 5.6 ms a frame. CPU falls less than instructions: the text bytes still go through memory three times (into the
// page's copy, into the upload, into the texture), which instruction counts do not show.
// Then, step by step (instructions a frame, same frames): white glyph rows blended 8 and 4 texels at a time with
// SSE2 rather than texel by texel with a branch, 38.4M -> 32.4M; a changed text taking the room its label's last
// text gave back (texts that must move moving together to one page) and drawn straight into the page's copy rather
// than into an image then copied, 32.4M -> 28.0M, draws and glBindTexture 257 / 260 -> about 6 a frame; a line's
// repeated ASCII glyphs copied from their first placing (pointing at its bitmap without a reference count of their
// own) rather than looked up again, shelves found by binary search, 28.0M -> 27.3M; texts whose lines all fit
// skipping the line breaker, 27.3M -> 26.9M; the glyph last given for each ASCII code point answered before the
// glyph cache's lookup, 26.9M -> 26.1M (LÖVE 13.5M: 2.8 -> 1.9 x). CPU, base and after with LÖVE in each iteration
// (15 iterations, load about 3): gamehost 4.76 -> 3.27 ms a frame (median; after / base 0.68), LÖVE 1.63; ratio
// median 2.87 -> 1.95, min 2.58 -> 1.57. This row's own runs of 4 iterations after: 1.77 / 1.35 and 1.49 / 1.32
// (base between them 2.08 / 1.89). Where the CPU still goes beyond instructions (perf): clearing each text's
// rectangle of the page (6 MB a frame, 8 % of the samples), the glyph bitmaps' atomic reference counts, and the
// 12 MB a frame of whole page rows uploaded; pages of two bytes a texel (every text texel is grey, L = R = G = B)
// would halve the first and the last.
// Then (instructions a frame, same frames; perf's share of gamehost's samples): pages of two bytes a texel, grey
// then alpha (luminance-alpha textures, sampled as the RGBA ones were on both APIs: the page and own-texture
// frames compare equal, blends, tints and gradients included), 25.9M -> 24.3M, uploads 12 -> 6 MB a frame (still 3
// glTexSubImage2D), clearing 6.8 -> 4.5 % of samples, glyph drawing 17.5 -> 12.7 %; a changed text that takes the
// very rectangle its label's last text gave back (its corner kept when its span has room there, widths reserved in
// steps of 8 texels) keeps the texels left of the first column where the two texts' glyph drawings differ and
// clears and redraws only from there (95 % of this row's texts, 89 % of their columns kept), 24.3M -> 20.0M,
// clearing 1.9 %, drawing 3.7 %; layouts pointing at the font's glyph bitmaps without shares of their own while
// none is freed (looked up again, with shares, once one is), 20.0M -> 19.9M, getGlyph + freeTextLayout 7.6 ->
// findGlyph 1.8 %; two-byte glyph rows ending in one overlapping step, not texel by texel, 19.91M -> 19.87M
// (LÖVE 13.5M: 1.92 -> 1.47 x). CPU, cpu_ms_per_frame of gamehost alone, base and each step run in
// turn (6 rounds, load about 5): 3.25 -> 2.87 -> 2.45 -> 2.37 ms (median; after / base 0.72); this row, base and
// after, two runs each: median / min 2.12 / 1.97, 2.07 / 1.78 -> 1.72 / 1.59, 1.45 / 1.25 (gamehost 3.67, 3.97 ->
// 3.25, 2.80 ms, LÖVE 1.71-1.95). Left: laying out every changed text in full (BuildLayout and the glyph lookups
// about 9 % of samples) and the whole page rows uploaded, now 6 MB a frame, read cold where no text changed.
//
// The sprite row again after its quads are drawn from the batch's vertex storage (only their indices staged), the
// batch's reservations inline, quads checked and rebased unrolled, unrotated rectangles snapping two corners instead of
// four, one texture lookup a sprite, the matrix product three lanes at once, no scratch copy of a sprite's absent
// points and the items a few places on fetched while one draws. Callgrind, frames 13..42 of 10,000 sprites, a sprite:
// 3,030 -> 2,778 instructions (30.3M -> 27.8M a frame); the Lua 5.4 library's own part 960 -> 977 (it moves by +-30
// between runs with the collector's steps, and libc's strcmp under its string cache by +-20), the rest 2,070 -> 1,801
// (-13 %). Step by step (the rest, a sprite): indices-only staging and one-store vertex colours -63; inline
// reservations, unrolled quads, two-corner snapping, one lookup -149; the three-lane product -32; no scratch copy -37;
// the fetching ahead costs +18 instructions but takes CPU at 50,000 sprites from 15.9 / 16.6 to 15.3 / 15.7 ms (min /
// median of five alternating runs). 50,000 sprites, frames 13..22: 3,033 -> 2,731 instructions a sprite, the 10,000
// row's within the collector's noise (linear). Its CPU is 4.9-6.5 x the 10,000 row's in the runs below (before 4.8-7.5
// x, LÖVE's 3.6-6.2 x), the items' memory no longer staying in cache. CPU ratios, min / median of same-run ratios, two
// runs of the benchmark before and two after the fetching ahead, then two before and two after the last step (the
// machine's load moved LÖVE's own 10,000-sprite CPU between 1.2 and 1.9 ms from run to run, so the ratios move more
// with LÖVE than with gamehost):
//   10,000 sprites  2.12 / 2.27, 1.65 / 1.75  ->  1.24 / 2.00, 1.50 / 1.78
//                   1.49 / 2.00, 1.29 / 1.95  ->  1.72 / 2.14, 1.68 / 1.98 (gamehost 2.6-3.2 -> 2.4-2.5 ms)
//   50,000 sprites  2.41 / 2.79, 2.12 / 2.33  ->  2.53 / 2.61, 1.93 / 2.18
//                   2.61 / 2.73, 1.75 / 2.53  ->  1.59 / 2.16, 1.72 / 1.98 (gamehost 15.5-15.9 -> 14.2-16.2 ms)
// Where the 2,778 go: liblua5.4 ~970 (the loop, and the API calls SetX makes to reach its item: lua_getfield of
// `this` alone 152); SetX's own code ~300 (the transform, bounds and owner's growth 231); drawing ~1,170 (render
// state 114, the image fill and its quad 683 of which 375 queue the command, the shape renderer's lookups ~220); the
// batch's flush 243 (the GL draw's own copy of the vertices ~90 of it).
// Then the quads as pieces of the batch: a quad that Flush would draw in the same run as the quad before it, right
// after it in storage, lengthens that quad's command (its indices written already raised) instead of filling a
// command of its own; the run's vertex count is kept as pushes come, so runs are cut where they were (65,536
// vertices); a run of one command in place is drawn with its own indices, none staged; the vertices' colour pair
// worked out as two words and stored at once, the quad's four vertices written out; then a plain image (scale type
// 0) drawn before the fill works out scales and centres; then the flush's check of a command's indices against its
// vertices eight at a time (SSE2); then the render-state product written straight into its result. Same frames, a
// sprite (base measured again: 2,761):
//   (base -> pieces -> plain image -> index check -> state in place)
//   total                                     2,761 -> 2,523 -> 2,485 -> 2,465 -> 2,456
//   liblua5.4's own                             944 ->   939 ->   939 ->   949 ->   955 (its noise)
//   SetX                                        604 ->   604 ->   604 ->   604 ->   604
//   drawing                                   1,155 -> 1,068 -> 1,030 -> 1,030 -> 1,016
//     render state                              114 ->   114 ->   114 ->   114 ->   100
//     image fill and its quad                   688 ->   601 ->   563 ->   563 ->   563
//       of which the quad                       375 ->   288 ->   288 ->   288 ->   288
//     shape renderer, its lookups, the walk     353 ->   353 ->   353 ->   353 ->   353
//   the flush                                   243 ->    97 ->    97 ->    66 ->    66 (the GL draw's copy ~60)
//   the rest after the Lua library            1,817 -> 1,584 -> 1,546 -> 1,516 -> 1,501 (-17 %)
// 50,000 sprites, frames 13..22: 2,790 -> 2,561 -> 2,498 -> 2,462 -> 2,446 a sprite, each part within 1 of the
// 10,000 row's (linear). CPU, rough (load about 12), two alternating runs of the raster_off/10000 row before and
// after the first two steps: gamehost median 3.74 / 3.70 -> 2.62 / 3.29 ms, min 3.63 / 3.25 -> 2.25 / 2.26 ms;
// ratio to LÖVE median 1.96 / 1.71 -> 1.43 / 1.54.
// Commands queued a frame: 10,000 -> 1 (50,000 sprites: 4, cut at 65,536 vertices as the draws were); the command
// pool still grows with the pushes, so render-state ids are taken as before.
//
// The script VM, measured: the rows' script loops alone (vm loops as BM_ScriptVm*, no engine), ms per frame, Lua 5.4
// / LuaJIT 2.1 as LÖVE runs them: sprites 0.66-0.83 / 0.30-0.33, churn 0.10 / 0.03-0.04, labels 0.38-0.39 /
// 0.70-0.80 (string.format is not compiled by LuaJIT). So about 0.4-0.5 ms of the sprite row's 3 ms and 0.06 ms of
// the churn row's 0.45 ms are Lua 5.4 against LuaJIT; the label row's gap is the engine's (layout and rasterising of
// every changed label, and copying its texels to the page), not the VM's. The label loop again, standalone on an
// idle core (lua5.4 and luajit, 5 x 500 frames): Lua 5.4 0.30-0.32 ms, LuaJIT 0.12-0.14 ms when its trace compiles
// and 0.32-0.42 ms when it aborts, run to run; BM_ScriptVmChangingLabels 0.35 ms. At most 0.2 ms of the row's
// 3.3 ms is Lua 5.4 against LuaJIT, and as likely none.
// The sprite loop again with SetX a C function doing next to nothing (BM_ScriptVmSprites, the Lua 5.4 library
// gamehost links): 0.60-0.63 ms a frame. The same loop under LuaJIT 2.1 with a one-function C module for SetX: 0.25
// ms; LÖVE's own update and draw loops under LuaJIT, love.graphics.draw such a C function: 0.16-0.17 ms (Debian's
// luajit, outside this benchmark). So about 0.45 ms a frame at 10,000 sprites is the VM and the C call's entry
// (0.35 of it the same loop's Lua 5.4 against LuaJIT): against gamehost's 2.5-3.6 ms and LÖVE's 1.2-1.9 ms, it is
// about a third of the CPU gap, the engine's own per-sprite work the rest.
// The VM's part now in the same run (two runs of the four rows, at a load of 9-12 then 5-7, 4 iterations each;
// medians, ratios as median / min), ms a frame:
//   row             Lua 5.4  LuaJIT  gap    cpu_ratio -> cpu_ratio_vm_out  gamehost, LÖVE CPU
//   10,000 sprites  0.84     0.30    0.54   1.92 / 1.79 -> 1.70 / 1.55     4.8, 2.4 ms
//                   0.73     0.27    0.45   1.49 / 1.28 -> 1.20 / 1.15     2.2, 1.4 ms
//   50,000 sprites  2.54     1.35    1.21   2.31 / 1.96 -> 2.16 / 1.67     20.0, 8.3 ms
//                   2.19     1.26    0.94   2.38 / 1.78 -> 2.26 / 1.48     17.2, 7.6 ms
//   1,000 labels    0.32     0.15    0.17   1.96 / 1.90 -> 1.90 / 1.82     5.1, 2.5 ms
//                   0.39     0.15    0.24   2.48 / 1.54 -> 2.34 / 1.47     4.4, 2.1 ms
//   167 objects     0.044    0.022   0.024  1.42 / 1.13 -> 1.38 / 1.11     0.73, 0.56 ms
//                   0.043    0.020   0.021  1.94 / 1.49 -> 1.85 / 1.42     0.53, 0.27 ms
// The label loop with SetText a C function, alone (TimeScriptVm), 15 runs: LuaJIT 0.12-0.22 ms against Lua 5.4's
// 0.27-0.54, so its gap is positive and taken out; with SetText a Lua function (as BM_ScriptVmChangingLabels had it)
// LuaJIT 0.25-0.27 ms, Lua 5.4 0.27-0.29. The slower LuaJIT figures above (0.32-0.80 ms) did not recur. Churn's
// AddSymbol is a C function handing back an object it already has: making the engine's object is not in its figure.
//
// The churn row again after each object's Lua side was cut down. Callgrind, frames 13..42, instructions an object:
// 23,060 -> 17,684 (3.85M -> 2.95M a frame; the Lua 5.4 library's own part 12,716 -> 8,696, libc's 2,600 -> 2,010).
// Step by step: a removed symbol's object dropped once, in the Leave that removes it (it was unbound, then dropped
// again), item objects made with room for `this` and `parent`, and a native's one box set into a table kept alone in
// a weak table, its table in the box's third user value, rather than in a weak-keyed set made, collected and cleared
// per object, -3,020; the natives with boxes in a table of open addressing rather than a node map (a node allocated
// and freed per object, several lookups under the lock), -607; that table saying whether a state keeps a lone box or
// a set, so recording and releasing look in one Lua table only, -605; `this` read once when an object is cleared, a
// name key pushed once to drop it, -178; the lone boxes at numbered places of their table (array part) given out by
// that table, rather than keyed by the native's address (hashing, chains of dead keys, rehashing), -897; the box's
// table let go as `this` is cleared, and a lone box left at its place when later boxes of its native make a set,
// -69. The collector's own work is about 270 an object (the row run with it stopped). Where the 17,684 go: AddSymbol
// 6,664 (its object 3,589, the method's self lookup ~670, the item's construction ~830, Enter's placement ~700,
// handing the object back ~250), Remove 4,673 (the object 3,002, self lookup ~600, the item's Leave and destruction
// ~800), SetX and SetY 1,343, the script's own loop ~3,100 (`"o" .. i` formatting the integer ~700 of it), drawing
// ~1,500. CPU, a rough check at a load of about 13 (one core, four runs of base, after and LÖVE in turn): gamehost
// 0.45-0.48 -> 0.35-0.36 ms a frame, LÖVE 0.23-0.29; ratio 1.65-2.0 -> 1.27-1.54.
//
// The churn row's four method calls an object (Remove, AddSymbol, SetX, SetY) outside the methods' own work.
// Callgrind, frames 13..42, instructions an object, every run started alike: time() pinned (Lua seeds its string
// hashes from it), the same environment and argument lengths (the stack's place decides which literal keys share a
// row of Lua's C-string cache with the names pushed from stack buffers: started otherwise, the base's runs spread
// over 460 an object, the cache's part alone 1,108-1,461); two runs of one build then agree within 12.
//   base 16,986 / 16,998 (2.84M a frame) -> a clip told without dynamic_cast 16,424 -> fewer API calls 16,253
//   -> the item's Lua state inline 16,243 (2.71M a frame, -4.4 %; the C-string cache 1,365 in all four)
// A clip without dynamic_cast: a movie (the root among them) is its own movie, image symbols and plain clips are told
// by their exact class; AddSymbol's self on the root (the cast 312, with its strcmp of class names) and the display
// object's Remove asking whether its item is a clip (the failing cast 270), -568. Fewer API calls: the owner's `parent`
// read raw once (PushParentOnto 265 -> 214), the child's object read with lua_rawgetp and left above the owner's table
// when the method runs on the engine's own thread (ReturnChildObject 255 -> 182), no stack checks on a thread a method
// already has room on (lua_checkstack 160 -> 80), -171. GetItemLuaState inline (each operation method and the item's
// Enter and Leave ask it), -10. What the calls still cost besides their work: getThis 288-328 a call (by the C-string
// cache's row of "this"), the owner's `parent` 214 (its string 79, the raw read 65), the child's object 182 (its lookup
// in the owner's table, two keys a child, 141), the arguments (getFloat 73 each, AddSymbol's two strings 119). The
// names that making and dropping an object push from stack buffers (about two an object) always miss the C-string cache
// and push out a literal sharing their row; pushed with their length (lua_pushlstring) they would skip the cache. The
// 10,000-sprite row, whose SetX takes no cast: 23,846,657 -> 23,846,637 instructions a frame.
// The churn row again after making and dropping each object's Lua side took fewer API calls. Callgrind, frames
// 13..42, instructions an object, three runs each (the three rawsets of CreateLuaObject into the parent table and
// into the object take 500-670 by run, as the parent's hash part fills): 17,065 (17,043-17,095) -> 16,225
// (16,103-16,314), 2.85M -> 2.71M a frame; RemoveLuaObject 2,980 -> 2,248, CreateLuaObject less those rawsets 2,920
// -> 2,795, libc's strcmp 739 -> 652. Step by step (RemoveLuaObject; CreateLuaObject less its rawsets): names pushed
// with their length rather than through Lua's cache of C strings, keyed by the string's address (a reused buffer's
// new text misses and evicts), 2,980 -> 2,902, 2,920 -> 2,820; every key of a dropped object pushed before its
// release, so nothing allocates after it and the release of the object's own box covers its item (one release, one
// lock fewer), and that release not zeroing the box clearThis zeroed, -> 2,768; clearThis reading its box's user
// values once and popping once, setThis pushing `this` before the box (no rotation), the main thread known by
// lua_pushthread rather than a registry read, -> 2,570, -> 2,733; a lone pair keeping its box's address, so clearing
// an object whose one box it is frees the place under the lock without a Lua call (the weak entry left there is
// overwritten when the place is given again), -> 2,270, the address costing +24 a record (-> 2,795); a box's home
// and a name's object compared by address, -> 2,248. The item's destructor still asks once and finds nothing (107
// -> 124; one lock). Left: `this` and `parent` still pushed as C strings, about 80 each with the cache hitting; an
// integer registry read costs about 50, but finding a state's reference without a lookup of its own needs the
// state's extra space, which held methods use.
// The churn row's tree work, an object (callgrind, frames 13..42; base 2.80M a frame, 16.8k an object), step by
// step: the symbol record AddSymbol hands the item's constructor lent from its stack (no record allocated and
// freed), a holder's own record of the copy's length taking the copy in place and empty extra bytes not assigned
// (the Leave's restore allocates nothing), an item taken for deletion leaving without its working copy restored,
// names copied as their fixed 32 bytes, and Remove's copy of the name made only where it is used: 2.80M -> 2.70M
// (-620 an object; AddSymbol 831 -> 635, the item's Enter and Leave 7,556 -> 7,210, Remove 3,657 -> 3,302). Then
// Remove's test for a clip answering an image symbol by its exact type (a failing dynamic_cast, 270), the symbol
// cache's slot and name length in one pass compared by length (FindSymbol 213 -> 167), the item's records freed
// without asking the arenas (its destruction 353 -> 307), a display list's append into room it has (InsertByDepth
// 62 -> 31), the other run-time adds lending their records too: 2.70M -> 2.65M (-296 an object). Then a new item's
// corner extents written out rather than looped (LinearBoxExtents 124 -> 58 at Enter) and its whole matrix asking
// IsUntransformed once: 2.65M -> 2.69M, the Lua library and libc's strcmp under Lua's string cache of C string
// addresses moving +52k with the binary's layout (base 1.53M, 1.53M, 1.53M, 1.58M of each total); the rest, a frame
// (an object): 1.269M (7,600) -> 1.169M (6,999) -> 1.121M (6,715) -> 1.108M (6,635). Then an item's original and
// working records in one block (one allocation and one free an item fewer, no element copy's checks): 2.69M ->
// 2.59M (Lua's part 1.58M -> 1.50M with the layout), the rest 1.108M -> 1.081M (6,474 an object). Then the owner's
// union with a moved item's bounds made four lanes at once (SSE2; every move of every item grows its owner through
// it) and names written byte by byte: 2.59M -> 2.58M, the rest 1.081M -> 1.063M (6,366 an object); then a move under
// the kept corners answered inline (LocalBounds), the whole way out of line: 2.58M -> 2.61M (Lua's part 1.52M ->
// 1.55M), the rest 1.063M -> 1.057M (6,328). The 10,000-sprite row, the rest after the Lua library a frame: 13.18M ->
// 12.85M (the union) -> 12.62M (inline), -56 a sprite (totals 23.59M -> 23.18M -> 23.38M, Lua's part 10.40M ->
// 10.33M -> 10.76M with the layout alone). The Lua library's part moves by up to 4 % between builds of the same
// code path: the C strings the engine hands it are found through Lua's cache of string addresses.
//
// The three churn steps above together, with the sprite steps of bench_sprite_frame (items and their working
// records placed by cache line; the item's two records stay in one block, placed so the working copy lands as it did
// alone). Callgrind, every run started alike (time() pinned, the same environment and argument lengths): 2.840M ->
// 2.393M instructions a frame (17,009 -> 14,330 an object, -15.7 %). CPU, a quiet machine, one core, two runs of
// four iterations each, the base (the commit before these steps) and after in turn, ms a frame and ratios to LÖVE as
// min / median:
//   row              gamehost CPU base -> after   cpu_ratio base -> after      cpu_ratio_vm_out base -> after
//   churn            0.304, 0.303 -> 0.250, 0.247  2.79/2.84, 2.53/2.75 ->      2.62/2.67, 2.36/2.59 ->
//                                                  2.16/2.25, 2.05/2.27         2.04/2.08, 1.90/2.11
//   1,000 labels     2.37, 2.42 -> 2.18, 2.40      1.17/1.79, 1.75/1.78 ->      1.01/1.67, 1.63/1.67 ->
//   (text changing)                                1.60/1.71, 1.69/1.77         1.48/1.59, 1.58/1.65
// LÖVE's churn CPU 0.105-0.113 ms a frame here, on a machine otherwise idle (0.15-0.3 ms in the runs above, taken
// while other builds ran).
// The churn row again after its objects' making and dropping took fewer calls and no lookups of C strings.
// Callgrind, frames 13..42, every run started alike, instructions an object: 14,327 -> 13,668 (2.393M -> 2.283M a
// frame, -4.6 %). Runs of one build agree within 10 but for one in three or four, whose 12- or 42-frame run alone
// lands 0.3-0.9M higher: the figures take the runs that agree (two to six runs a build). Step by step: the boxed
// natives' lock a flag taken by exchange rather than a mutex (three pairs an object; the mutex calls 182 -> 11),
// 14,327 -> 14,125; the names `this` and `parent` read from the state's registry (integer keys) rather than pushed
// through Lua's cache of C strings (luaS_new and its strcmp 869 -> 475, the typed self lookups' `this` hitting the
// cache more often too), -> 13,914; item keys read and written by address and a new box's memory handed to its
// record (no absolute indices, no second touserdata), -> 13,851; a dropped object's box told by its class tag alone,
// -> 13,790; the clip's run-time children in a depth list, the oldest child taken without moving the others (memmove
// 187 -> 98), -> 13,725; the types that raw reads return used rather than asked again, -> 13,668. Left, an object:
// the table (lua_createtable 691, of it the collector's steps about 340), its box (lua_newuserdatauv 314, three user
// values 111), eight raw sets into the object and its owner's table (120-190 each), the name pushed as a string twice
// (154 each), the class metatable's lookup by name (124), the box's record (426) and clearing (762); CreateLuaObject
// 3,134, RemoveLuaObject 2,059. The registry's integer reads took its hash part here (luaH_getint 28 of a 57 lua_rawgeti).
// Merged with getThis's steps (bench_sprite_frame), both names are the engine's states' first two registry
// references (array part), found through the state's allocator: the same binary path lengths, time() pinned, the
// commit before all these steps and after: 2.390M -> 2.226M a frame (14,310 -> 13,330 an object, -6.9 %; a second
// run of after 2.227M); 10,000 sprites 23.15M -> 22.79M, 1,000 labels 19.55M -> 19.53M. CPU on a quiet machine,
// one core, base and after in turn, two copies of each binary, two rounds of four iterations; runs where LÖVE's own
// figure shows the machine disturbed (churn 0.17-0.18 ms against 0.10) left out; ms a frame and ratios min / median:
//   row              gamehost CPU base -> after         cpu_ratio base -> after    cpu_ratio_vm_out base -> after
//   churn            0.233, 0.242, 0.233 -> 0.211,      2.24/2.34, 2.30/2.35,      2.09/2.19, 2.05/2.20,
//                    0.229                              2.21/2.30 -> 2.13/2.18,    2.06/2.14 -> 1.98/2.03,
//                                                       1.94/2.11                  1.68/1.97
//   1,000 labels     2.07, 2.21, 2.20 -> 2.04, 2.16     1.65/1.68, 1.72/1.79,      1.53/1.57, 1.60/1.67,
//                                                       1.68/1.79 -> 1.71/1.80,    1.56/1.67 -> 1.59/1.67,
//                                                       1.55/1.62                  1.46/1.51
// LÖVE's churn CPU 0.097-0.107 ms a frame in these runs.
// The churn row again after its objects' making and dropping took fewer Lua calls. Callgrind, frames 13..42, every
// run started alike (time() pinned, binary paths of one length), instructions an object: 13,312 (13,324 a second
// run) -> 12,964 (12,960), 2.223M -> 2.165M a frame (-2.6 %); the Lua 5.4 library's own part 7,481 -> 7,219, libc's
// 891 -> 864, the rest 4,940 -> 4,881. Step by step: a dropped object's parent found from one read of the stack's
// height, its keys pushed in the order they are used (`parent` last, taken off the top as the field is cleared) and
// the stack cleared once, -> 13,221; a made object's name pushed under its table, so the last set takes both (no copy
// and pop), the box record's stack checked only where it grows (luaL_checkstack 33), -> 13,133; a thread the boxed
// natives keep lone boxes for taken as its state's main thread without lua_pushthread and a pop (MainThread 51), the
// dropped object's names compared with it by the table's address (lua_topointer 22 a name, where lua_rawequal costs
// 62), a positive index's `parent` read without stack arithmetic, -> 13,036; Remove leaving the parent's table to its
// call's stack on its own thread, the two names of a dropped object compared in line (strcmp 31), -> 13,001;
// AddSymbol reading a string name with lua_tostring (luaL_optlstring 78 -> 40), -> 12,964. Tried and not taken: the
// class metatable cached in numbered registry places kept after `parent` (luaL_getmetatable 135 -> 99 with the
// name's place looked up; 16 more registry places a state and names keyed by address for -36, the whole row -6 with
// the collector's steps moving); the object's name key taken from AddSymbol's own argument string through a hint the
// method leaves for the item's Enter (Lua's string interning -104 an object, the hint's checks and the stack read
// +100 and more: -25 in all, -9 in a first form). Left, an object: making 2,877 (the table 522, its box 413 of which
// the collector's steps about 270, the class metatable's lookup by name 135, the name's string 154, the owner's two
// new keys 269 and about 160, the record 331), dropping 1,890 (clearThis 762, the owner's three reads and sets by
// key 140-165 each, the name's string 152); the calls' own cost, about 20-60 each, is most of what is left to cut.
// With the image quad's and the method call's steps (bench_sprite_frame) and the engine's Lua API calls made without
// PLT stubs (-42 an object), against the commit before the churn steps above, callgrind as above with binary paths of
// one length: churn 2,254,775 -> 2,097,043 a frame (13,502 -> 12,557 an object, -7.0 %); labels 19,499,272 ->
// 19,188,137 (-1.6 %). CPU on one core, base and after in turn, two copies of each binary, four iterations a run, ms
// a frame and cpu_ratio_vm_out min / median. Two rounds on a quiet spell of the host (LÖVE's churn 0.092-0.100 ms,
// labels 1.10-1.23 ms):
//   churn    0.218, 0.221, 0.220, 0.210 ->         2.08/2.12, 2.06/2.07, 2.00/2.17, 1.89/1.99 -> 1.78/1.84, 1.86/2.05,
//            0.202, 0.206, 0.198, 0.197            1.88/1.92, 1.87/1.92
//   labels   1.94, 2.07, 1.98, 1.96 ->             1.55/1.62, 1.49/1.61, 1.62/1.65, 1.60/1.63 -> 1.49/1.56, 1.55/1.56,
//            2.05, 1.91, 1.94, 1.91                1.57/1.60, 1.47/1.53
// Four rounds before those on a disturbed host, the runs with LÖVE's figure at its quiet level: churn 2.01/2.09,
// 1.89/1.99, 1.95/2.02, 1.95/1.99 -> 1.57/1.90, 1.89/2.02, 1.76/1.89; labels 1.41/1.58, 1.57/1.58, 1.66/1.71 ->
// 1.15/1.50, 1.48/1.57.
// The churn row again after fewer calls in making and dropping each object and in the Lua allocator. Callgrind,
// frames 13..42, every run started alike (time() pinned, binary paths of one length; runs of one build agree within
// 1,300 a frame), instructions a frame: 2,074,757 (four runs 2,074,497-2,075,919; 12,424 an object) -> 2,003,426
// (11,996 an object, -3.4 %). Step by step: the Lua block pool taking a freed block that is not its chunk's last,
// and giving one back to a listed chunk that keeps another in use, in line with no call and no list touched
// (LuaAlloc 243 -> 184 an object), -> 2,065,385; the engine's block allocator behind a plain pointer (no call and
// static's guard, twice a block), -> 2,063,492; a dropped object's `this` cleared with the table's address that
// dropLuaObject has already (no second lua_topointer, no type and index checks), a made one's box set at a known
// index, -> 2,050,998; the boxed natives' registry behind an atomic pointer, -> 2,049,760; AddSymbol handing back an
// image symbol's object as its Enter made it, left on the engine's stack (its Load does nothing, and without `arg` no
// script runs in between: the owner's lookup by the item's key, 181, gone), -> 2,018,497; that object's name key the
// name argument itself where the item keeps the name whole (31 bytes at most, no zero byte), rather than a string
// made again from the item's copy (lua_pushlstring and its memcmp, ~105), -> 2,003,426. Tried and not taken: the
// clips' method adapter with getThis's table path inline, -14 (AddSymbol's self 121 -> 107) for a copy of that path
// in every clip method. The same runs, 10,000 sprites 19,425,986 -> 19,428,206 a frame, 1,000 labels 19,207,554 ->
// 19,197,916. Left, an object: AddSymbol 4,290 (making the object 2,660: the table 544, its box 352, its record 323),
// Remove 2,576 (dropping the object 1,794, clearing `this` 687), SetX and SetY 486 each; the script's `"o" .. i`
// 1,217, of which the C library's snprintf 698 (Lua formats integers with it), is the largest single part outside
// the engine.
// Those steps with the sprites' move asking ahead (bench_sprite_frame), against the commit before both, callgrind as
// above with binary paths of one length: churn 2,097,806 -> 2,030,401 a frame (12,562 -> 12,158 an object, -3.2 %),
// labels 19,189,636 -> 19,182,229. CPU on one core, base and after in turn, two copies of each binary, four
// iterations a run, the runs with LÖVE's figure at its quiet level (churn 0.095-0.101 ms, labels 1.12-1.24 ms), ms a
// frame and ratios min / median:
//   row      gamehost CPU base -> after                 cpu_ratio_vm_out base -> after
//   churn    0.211, 0.203, 0.212, 0.205, 0.203, 0.202   1.99/2.07, 1.87/1.88, 1.85/1.96, 1.84/1.92, 1.74/1.84,
//            -> 0.203, 0.204, 0.199                     1.78/1.82 -> 1.89/1.95, 1.85/1.92, 1.78/1.80
//   labels   1.98, 1.91, 2.04, 1.98, 2.02, 2.17 ->      1.53/1.58, 1.54/1.57, 1.45/1.58, 1.56/1.57, 1.56/1.58,
//            1.96, 2.02, 2.10, 2.13                     1.59/1.63 -> 1.52/1.60, 1.59/1.60, 1.55/1.61, 1.68/1.69
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/churn_row.h"
#include "bench/support/love_peer.h"
#include "bench/support/row_next_to_love.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kFrames = 200;
constexpr int kLabels = 1000;
constexpr int kObjects = 167;

// What the label row's script does every frame (the figures line is printed on the last frame), and what the same
// loop runs with when its script VM's part is timed alone: labels of a class table whose SetText is a near-empty C
// function (kelo_bench::TimeScriptVm's `nothing`), reached as the engine's objects reach theirs. The churn row's are
// in bench/support/churn_row.h.
const char* const kLabelsFrame =
    R"(for k = 1, N do labels[k]:SetText(string.format("Label %04d %9d", k - 1, frame)) end)";
const char* const kLabelsVmSetup = R"(local labels, class = {}, {SetText = nothing}
class.__index = class
for k = 1, N do labels[k] = setmetatable({}, class) end)";

std::string Movie(const std::string& symbol, const std::string& elements) {
    return R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 1024, 768]},
      "symbols": [)json" +
           symbol + R"json(], "scenes": [{"layers": [{"name": "l", "keyframes": [{"duration": 1,
      "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()", "elements": [)json" +
           elements + "]}]}]}]}";
}

// Label k ("t<k>") at ((k % 5) * 200, (k / 5 % 40) * 19), as the peer prints it.
bool MakeLabelsBundle(const kelo_test::TempDir& dir, std::string* error) {
    std::string elements;
    for (int k = 0; k < kLabels; ++k) {
        char element[256];
        std::snprintf(element, sizeof element,
                      R"(%s{"type": "label", "name": "t%d", "x": %d, "y": %d, "width": 200, "height": 24,
                      "font_size": 16, "fill_color": "0xFFFFFFFF", "text": "Label %04d abcdefghi"})",
                      k ? "," : "", k, k % 5 * 200, k / 5 % 40 * 19, k);
        elements += element;
    }
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(
            Movie(R"({"type": "font", "name": "DejaVu", "file": "DejaVuSans.ttf"})", elements), &movie, error)) {
        return false;
    }
    std::ifstream font(kelo::kTestFontPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        *error = std::string("no font at ") + kelo::kTestFontPath;
        return false;
    }
    dir.Write("app.kelo", std::string(movie.begin(), movie.end()));
    dir.Write("media/font/DejaVuSans.ttf", bytes);
    dir.Write("media/script/main.lua",
              kelo_bench::RowScript("local N, FRAMES = " + std::to_string(kLabels) + ", " + std::to_string(kFrames) +
                                        "\nlocal labels = {}\nfor k = 1, N do labels[k] = game[\"t\" .. (k - 1)] end",
                                    kLabelsFrame));
    return true;
}

void NextToLove(benchmark::State& state, bool labels) {
    kelo_test::TempDir dir;
    std::string error;
    if (!(labels ? MakeLabelsBundle(dir, &error) : kelo_bench::MakeChurnBundle(dir, kObjects, kFrames, &error))) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string gamehost =
        kelo_bench::GamehostCommand(kelo_bench::RasterOffEnvironment(300), "1024x768", kFrames, dir.path());
    const std::string love = "FRAMES=" + std::to_string(kFrames) + " FONT='" + kelo::kTestFontPath + "' " +
                             kelo_bench::RasterOffEnvironment(300) + "love '" + KELO_LOVE_ROW_PEERS + "/" +
                             (labels ? "love-changing-labels" : "love-churn") + "'";
    const std::string vmSetup = "local N = " + std::to_string(labels ? kLabels : kObjects) + "\n" +
                                (labels ? kLabelsVmSetup : kelo_bench::kChurnVmSetup);
    kelo_bench::RowFigures figures;
    if (kelo_bench::RunRowIterations(state, gamehost, love, vmSetup, labels ? kLabelsFrame : kelo_bench::kChurnFrame,
                                     kFrames, kelo_bench::IterationTime::kCpu, &figures)) {
        kelo_bench::SetRowCounters(state, figures);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_ROW_PEERS "/love-churn")) {
        std::printf("bench_frame_rows: the rows next to LÖVE are skipped, %s is not installed\n", missing);
    } else {
        for (const bool labels : {true, false}) {
            kelo_bench::ConfigureRow(benchmark::RegisterBenchmark(
                labels ? "BM_ChangingLabelsNextToLove" : "BM_ChurnNextToLove", NextToLove, labels));
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
