#pragma once
// The sound table's part of the platform context's bulk resource control: entries whose names contain a pattern
// (plain, case-sensitive; "" matches all) loaded now or unloaded, handles and references kept.
void LoadSoundResources(const char* pattern);
void UnloadSoundResources(const char* pattern);
