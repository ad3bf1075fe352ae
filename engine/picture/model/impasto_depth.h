// The impasto depth plane of a picture.
#pragma once

class picture;

// Gives the picture a depth plane (fill 0x8000, depth elements, range 0 to 65535) unless it has a valid
// one; whether it has one afterwards.
bool create_impasto_db(picture* p);
