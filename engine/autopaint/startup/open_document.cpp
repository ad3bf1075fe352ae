#include "engine/autopaint/startup/open_document.h"

// No document reader exists yet: nothing can be read, so nothing is opened.
bool open_document(TKdStringUTF8&, bool, TKdStringUTF8*, TKdStringUTF8*, TKdStringUTF8*, bool) { return false; }
