// Engine clean-up: ends every painting, whether or not the image was opened and painted, and undoes what
// start-up built so that the next painting can run the whole start-up again.
//
// It survives any state, from a start-up that failed half-way to a finished painting: every disposal is
// tested for presence, run in its own catch-all guard (an exception writes the diagnostic line
// "delete exception in <file> @ dozovCleanupAutotinvoloLibrary[<step number>]" and the clean-up goes on;
// the global it would have cleared keeps its value), and the global is cleared afterwards.
//
// The open documents (the painted canvas, its clone-source canvas and their windows) are disposed before
// the tile pool goes, and their globals cleared. What survives: the auto-painting object and its style
// list, the data-source registry and the other singletons start-up only looks up, the finished image and
// the interface flags. Memory from the application's allocator is never freed, only forgotten.
#pragma once

// Steps run in order; their guard numbers are fixed (see engine_cleanup.cpp).
void dozovCleanupAutotinvoloLibrary();
