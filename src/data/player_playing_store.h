#pragma once

// Whether music was meant to be playing, kept so that a player whose process ended unexpectedly
// (a crash, a kill, a power cut) plays again after its restart, while one that a person or a
// command paused, or that was closed, starts paused.
namespace PlayerPlayingStore {
// False when nothing (or something unreadable) is stored.
bool wasPlaying();
void write(bool playing);
} // namespace PlayerPlayingStore
