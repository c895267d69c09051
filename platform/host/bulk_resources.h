#pragma once
// Bulk control of the texture, sound and JSON tables for the platform context: loading and unloading every entry
// whose name contains a pattern, and loading pending entries within a time budget. A type list is searched for
// "texture", "sound" and "json"; null selects all three. Main thread only.
#include <cstdint>

// Loads every entry in use, not loaded, whose name contains the pattern (plain, case-sensitive; empty matches all).
void LoadMatchingResources(const char* pattern, const char* types);
// Unloads every loaded entry whose name contains the pattern; handles and references stay.
void UnloadMatchingResources(const char* pattern, const char* types);
// One table (texture, else sound, else json): with "count" in the list, its entries in use; else walks it from
// slot `first`, loading entries that are not loaded until the budget is spent (checked after each load), and
// returns the entries in use met. 0 when no table is named or `first` is past the end.
int32_t LoadPendingResources(const char* types, int32_t first, float seconds);
