#pragma once

#include <optional>

// The player's output volume, 0.0 to 1.0.
namespace PlayerVolumeStore {
// The stored volume, or nothing: also when what is stored is no volume (of another type, not a
// number, outside 0.0 .. 1.0), as a hand-edited or damaged file may hold.
std::optional<double> read();
// Stores the volume clamped to 0.0 .. 1.0.
void write(double volume);
} // namespace PlayerVolumeStore
