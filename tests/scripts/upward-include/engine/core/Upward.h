#pragma once

// Deliberately wrong: the include check must refuse a core file that includes a voice.
#include "engine/voices/SynthVoice.h"
