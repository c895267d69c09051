#pragma once
// Everything the skeleton runtime offers.
#include "sp_animation_state.h"
#include "sp_skeleton_clipping.h"
#include "sp_skeleton_json.h"
