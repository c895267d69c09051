#include "platform/media/asynch_initialiser.h"

CDAsynchInitialiser::CDAsynchInitialiser(std::function<void()> create) : worker_(std::move(create)) {}

CDAsynchInitialiser::~CDAsynchInitialiser() { join(); }

void CDAsynchInitialiser::join() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}
