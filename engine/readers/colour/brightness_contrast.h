// Brightness and contrast of the active canvas.
#pragma once

// Adjusts the active canvas's brightness and contrast (50 and 50 are neutral). There is no such adjustment
// on this platform: nothing changes.
void do_brightness_contrast(int brightness, int contrast);
