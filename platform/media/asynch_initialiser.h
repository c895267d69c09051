#pragma once
// CDAsynchInitialiser: creates the shared audio manager on a worker thread, so opening the device does not hold up
// the caller. Whoever owns it joins it before the manager goes.
#include <functional>
#include <thread>

class CDAsynchInitialiser {
public:
    explicit CDAsynchInitialiser(std::function<void()> create);
    ~CDAsynchInitialiser();  // joins
    CDAsynchInitialiser(const CDAsynchInitialiser&) = delete;
    CDAsynchInitialiser& operator=(const CDAsynchInitialiser&) = delete;

    void join();

private:
    std::thread worker_;
};
