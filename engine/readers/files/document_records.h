// Records of document operations for the script recorder.
#pragma once

// Records that the current document was closed (nothing records on this platform).
void rec_close();
