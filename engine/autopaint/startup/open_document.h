// Opening a document file as the current canvas.
#pragma once

class TKdStringUTF8;

// Opens the document at `path` as the current canvas and makes its window (`t` names it); false, with no
// canvas left, when the file cannot be read or its window cannot be made.
bool open_document(TKdStringUTF8& path, bool flagA, TKdStringUTF8* t, TKdStringUTF8* s1, TKdStringUTF8* s2,
                   bool flagB);
