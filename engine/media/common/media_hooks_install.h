// Fills the picture layer's media hooks (engine/core/media_hooks.h) with the digital watercolour's wet
// paint and the impasto lighting. Idempotent; the engine start-up runs it, and so do the digital
// watercolour and the lighting map whenever they attach to a picture.
#pragma once

void install_media_hooks();
