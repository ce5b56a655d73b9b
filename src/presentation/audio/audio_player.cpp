#include "audio_player.h"
