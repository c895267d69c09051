#pragma once
// The audio engine's notifications by name ("kCDN_AudioManagerInitialised", "kCDN_BadAlContext",
// "kCDN_AsynchLoadComplete"): observers are called in the order they were added. Posts come from the main thread;
// observers may be added and removed from any thread.
#include <functional>
#include <string>

constexpr const char* kCDN_AudioManagerInitialised = "kCDN_AudioManagerInitialised";
constexpr const char* kCDN_BadAlContext = "kCDN_BadAlContext";
constexpr const char* kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";

// Returns a token for RemoveAudioObserver (never 0).
int AddAudioObserver(const std::string& name, std::function<void()> observer);
void RemoveAudioObserver(int token);
// Observers added or removed by an observer take effect from the next post.
void PostAudioNotification(const std::string& name);
