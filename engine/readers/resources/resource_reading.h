// Applying a document's resources to its canvas.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

class canvas;
struct RIFF_IO_Block;
struct packed_emap_impasto;

// Whether the friskets of a document become shapes: 0 drop them, 1 convert them, 2 cancel the read; any
// other value keeps them. Asked once per read unless the caller reuses the last answer.
extern SInt16 convert_paths_reply;
// Set by the conversion when it lost data.
extern UInt8 fbez_data_loss;

// Applies the document's resources (each looked up with id 0) to the canvas: the paper colour (the new
// picture's colour, then "PCOL"), the paper texture ("FSPG": the canvas keeps the handle), the friskets
// ("FSKT", not for a foreign-format document), the annotations ("ANNO" with "ANOU"), the note, the
// wrap-around settings ("WRAP"), the guides ("GUID", not for a foreign-format document), the ruler
// settings ("RULR"), the impasto lighting ("EIMP") and the mosaic tiles ("MOSA"). Without a block only the
// paper colour is set. A record too short for what is read from it is left unused. Every resource handle
// but the paper texture's is released. False only when the conversion of frisket paths is cancelled (the
// friskets are freed then).
bool read_resources(canvas* c, RIFF_IO_Block* block, bool isPhotoShop, bool resolveFriskets, bool reuseReply);

// The document's note text: always empty, the block is not read.
TKdStringUTF8 read_note(RIFF_IO_Block* block);

// Byte order of the impasto lighting record: it is used as stored, so nothing changes.
void swap_packed_emap_impasto(packed_emap_impasto* record);
