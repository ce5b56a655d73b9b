#pragma once

#include <optional>

// The player's output volume, 0.0 to 1.0.
namespace PlayerVolumeStore {
// The stored value as it is (not clamped), or nothing.
std::optional<double> read();
// Stores the volume clamped to 0.0 .. 1.0.
void write(double volume);
} // namespace PlayerVolumeStore
