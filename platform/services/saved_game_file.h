#pragma once
// The Game Center stand-in's one saved game: the text's bytes in <documents>/GameCenter/SaveData. Saving writes a
// temporary file in the same folder and renames it over the old one, so a crash leaves the old or the new game,
// never a mix (and the next save removes the temporary file a crash left).
#include <cstddef>
#include <optional>
#include <string>

// Saved games larger than this are refused on save and on load.
constexpr size_t kMaxSavedGameBytes = size_t(16) << 20;

std::string SavedGamePath(const std::string& documentsDir);
// Creates the folder when needed. False when any step fails (the old saved game then stays as it was), with what
// went wrong in `why` when given.
bool WriteSavedGame(const std::string& documentsDir, const std::string& text, std::string* why = nullptr);
// The saved bytes, or nothing when there is no saved game, it cannot be read, or it is too large.
std::optional<std::string> ReadSavedGame(const std::string& documentsDir);
// The reader's check of file contents, shared with the fuzz target: the bytes as a saved game, or nothing.
std::optional<std::string> SavedGameFromBytes(const char* data, size_t size);
