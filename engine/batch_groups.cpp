/*
 * Keeps the one installed IBatchGroups in a file-local pointer, null until set.
 */
#include "engine/batch_groups.h"

namespace kelo {

namespace {
IBatchGroups* g_groups = nullptr;
}

void SetBatchGroups(IBatchGroups* groups) { g_groups = groups; }
IBatchGroups* GetBatchGroups() { return g_groups; }

}  // namespace kelo
