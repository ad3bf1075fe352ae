// Reading a document file into a canvas: the already-open test, the reader chosen by the file type,
// the document's native resources, and the one-document rule.
//
// The file type is not detected: every path is read as a PNG file (type 3), so a JPEG or TIFF file given
// here is refused by the PNG reader. The dispatch for TIFF (2) and JPEG (9) stays for a detection that
// does not exist yet.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

class canvas;
struct RIFF_IO_Block;

// The per-read private data: nothing reads it. The constructor clears the last two fields only.
struct GetFilePrivateData {
  GetFilePrivateData() : value16(0), value8(0) {}
  SInt32 words[4];
  SInt16 value16;
  UInt8 value8;
};
// The record of the last read_file call (still valid afterwards).
extern GetFilePrivateData* privateData;
// Reset to the empty string by every read_file call.
extern TKdStringUTF8 first_numbered_filename;

// Opens the document at `path` into a new canvas, or null. `revert` reads into the current document's
// canvas; `reopen` skips the already-open test (a document of the same directory, compared without
// case, and the same file name, compared exactly, is made current and null returned). flag2 to flag4
// go to the reader, `resolveFriskets` and `reuseReply` to the native resources. `name`, when given, is
// the document name of the already-open test, else the path's file name. With one document at a time,
// the other open documents are asked to close; one that refuses is made current, the new canvas is
// disposed and null returned.
canvas* read_file(TKdStringUTF8& path, bool revert, bool reopen, bool flag3, bool resolveFriskets, bool reuseReply,
                  bool flag2, bool flag4, bool unused, TKdStringUTF8* name, TKdStringUTF8* unused_name);

// Reads `path` with the reader of its file type (always 3, PNG) into `*out` and finishes the canvas:
// floaters dropped onto it, its path and type set, a resolution below 0.2 raised to 72. False, with
// `*out` null, for an empty path, a type whose feature switch is off (fatal alert 19), a file that cannot
// be opened (logged), or a reader that made no canvas. `type_out` receives the type once it is allowed.
bool open_and_read_buffer(const TKdStringUTF8& path, bool revert, bool unused, canvas** out, short* type_out,
                          bool unused2, bool unused3, bool flag2, bool flag3, bool flag4);

// The finish of a read canvas: with "NoLayers" its floaters are dropped onto it and its hide bit cleared;
// its path and file type are set; a resolution below 0.2 becomes 72.
void finish_read_canvas(canvas* c, const TKdStringUTF8& path, short type);

// True once the tile manager's temporary file has overflowed.
bool RIP_GetTempFileOverflow();

// The step of read_file that applies a document's native resources to its canvas: read_resources unless
// replaced (tests reach its refusal so). Null restores read_resources.
using ResourceStep = bool (*)(canvas* c, RIFF_IO_Block* block, bool isPhotoShop, bool resolveFriskets,
                              bool reuseReply);
void set_resource_step(ResourceStep step);
