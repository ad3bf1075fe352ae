// Reading a document file into a canvas.
#pragma once

class TKdStringUTF8;
class canvas;

// Opens the document at `path` into a new canvas, or null.
canvas* read_file(TKdStringUTF8& path, bool, bool, bool, bool, bool, bool, bool, bool, TKdStringUTF8* s1,
                  TKdStringUTF8* s2);
