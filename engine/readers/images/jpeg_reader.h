// The JPEG reader: a JPEG file into an engine canvas, decoded by libjpeg through a source manager over
// the engine's file object (65,536-byte blocks), an APP2 processor that collects the embedded ICC
// profile, and an error exit that returns to the read by longjmp.
//
// What each kind of JPEG becomes:
//   grey ............... the grey in red, green and blue, mask 0
//   YCbCr and RGB ...... the colour, mask 0 when zero_mask is set, else 0xFF
//   CMYK, YCCK, other .. refused ("JPEG CMYK Not Supported")
// A file that ends inside its scan data is completed by the library from what it has (warning 116 and a
// supplied end-of-image marker). A file cannot ask for more than it could hold: a side beyond what a
// canvas holds, compressed data after the header shorter than one bit per MCU of the declared size, more
// than kMostJpegScans scans or library work memory beyond kLargestJpegWork are decoding errors, found
// before the picture is made. A density in dots per inch or per centimetre gives the canvas's
// resolution; without a unit the resolution is left as the canvas has it.
//
// Failures give null. The reader's own reports (alerts and the decoding-error report) show nothing;
// they go to the JPEG report hook when one is set.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "engine/foundation/types.h"

class TKdStringUTF8;
class TFile;
class canvas;

// The most scans a file may carry: a progressive photograph has about ten; each further scan only makes the
// library go over the picture's coefficients again.
inline constexpr int kMostJpegScans = 500;
// The library's working memory (a progressive file's coefficients, 128 bytes an 8 x 8 block): enough for
// the largest canvas of three full-resolution components.
inline constexpr long kLargestJpegWork = 16382L * 16382L * 3 * 2 + (64L << 20);

// The ICC profile sink: bytes appended through an output stream over a string buffer.
class membuffer {
 public:
  membuffer();
  ~membuffer();
  membuffer(const membuffer&) = delete;
  membuffer& operator=(const membuffer&) = delete;

  std::ostream* getWriter() { return writer_; }
  // The bytes written so far (valid until the next write) and their number.
  const UInt8* buffer() const;
  SInt32 size() const;

 private:
  std::stringbuf bytes_;
  std::ostream* writer_;
};

using ProfileWriter = SInt32 (*)(membuffer* sink, const UInt8* bytes, SInt32 count);

// The library's decompressor with the two fields the APP2 processor reaches through it, and the progress
// monitor that bounds the scans the library goes through.
struct JpegDecompress {
  jpeg_decompress_struct cinfo;
  membuffer* profile_sink;
  ProfileWriter profile_writer;
  jpeg_progress_mgr progress;
};

// The library's error manager followed by the jump buffer of the error exit.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// One read: the decompressor's output geometry and the library records.
struct JpegReadInfo {
  SInt32 width;
  SInt32 height;
  SInt32 row_bytes;
  SInt32 components;
  std::FILE* file;  // closed by JpegInfoFree when set
  SInt32 error;     // 1 after a library error while the record was made or a line was read
  void* work_buffer;
  JpegDecompress* decompressor;
  JpegErrorManager* error_manager;
};

// The source manager over a file object; its input buffer holds kBufferSize bytes.
struct TFileRead {
  static constexpr SInt32 kBufferSize = 65536;

  jpeg_source_mgr pub;
  TFile* file;
  JOCTET* buffer;
  bool start_of_file;

  static void init_source(j_decompress_ptr cinfo);
  static boolean fill_input_buffer(j_decompress_ptr cinfo);
  static void skip_input_data(j_decompress_ptr cinfo, long count);
  static void term_source(j_decompress_ptr cinfo);
};

// Reads the JPEG file at `path` into a canvas named by the path. With `revert` the current document's
// canvas is reset to the image's size and reused; `zero_mask` gives colour pixels the mask byte 0
// instead of 0xFF; flag3 and flag4 go to colour management. First asks the tile manager for 2 MiB of
// room (refused: fatal alert 11). The canvas, or null.
canvas* open_JPEG(const TKdStringUTF8& path, bool revert, bool zero_mask, bool flag3, bool flag4);
// The read itself, after the room test; the mask choice is jpeg_zero_frisket.
canvas* jpCPP1(const TKdStringUTF8& path, bool revert, bool flag3, bool flag4);
// The same over a file object that stays the caller's; `path` names the canvas and the reports.
canvas* jpeg_read_tfile(TFile& file, const TKdStringUTF8& path, bool revert, bool flag3, bool flag4);

// The mask choice of the last open_JPEG call (its zero_mask).
extern bool jpeg_zero_frisket;

// A new record whose header has been read and whose decompression has started, or null when the
// record could not be allocated. After a library error its error flag is 1. An image of a width or
// height of 0 or above 32,767 is refused the same way, before decompression starts.
JpegReadInfo* JpegReadCreateTFile(TFile& file);
// Installs the TFileRead source over `file` on the decompressor (once; a second call changes nothing).
void jpeg_tfile_src(j_decompress_ptr cinfo, TFile* file);
// The error exit: returns to the jump buffer behind the error manager with 1; prints nothing.
void my_error_exit(j_common_ptr cinfo);
// The APP2 processor: appends the data of every "ICC_PROFILE" marker to the profile sink, in file order
// and in pieces of at most 4,096 bytes. False (suspend) when a refill or the sink fails.
boolean get_app2(j_decompress_ptr cinfo);
// Gives the decompressor a new profile sink and WriteProfileToMyBuffer as its writer.
void JpegReadAllocateICCProfileBuffers(JpegReadInfo* info);
// Appends `count` bytes to the sink; count, or 0 when sink or bytes is null, count is not positive, or
// the write failed.
SInt32 WriteProfileToMyBuffer(membuffer* sink, const UInt8* bytes, SInt32 count);
// The collected profile: true with its bytes and size when there is one; false (outs untouched) else.
bool JpegReadGetColorProfileBuffer(JpegReadInfo* info, const UInt8** bytes, SInt32* size);
// Reads the next scan line into `row`: 0, or 1 when every line has been read or a library error came
// (the record's error flag is then 1).
SInt32 JpegReadScanline(JpegReadInfo* info, UInt8* row);
// Finishes and destroys the decompressor (each step under its own error guard) and frees the record.
SInt32 JpegReadDestroy(JpegReadInfo* info);
// Releases what the record holds; each field is null afterwards.
void JpegInfoFree(JpegReadInfo* info);

// Fixes the mask bytes of one row (colour: by jpeg_zero_frisket; grey: inverted) and writes it at x = 0
// of row `row` of the canvas.
void PicPut(canvas* c, SInt16 row, SInt16 count, UInt32* pixels, bool colour);
void SetDPU(canvas* c, double dots_per_inch);
void SetDPUfromDPCM(canvas* c, double dots_per_centimetre);

// Row buffers: plain blocks of any size (null when not obtained or the size overflows).
void* RDmalloc(size_t bytes);
void* RDcalloc(size_t count, size_t size);
void RDfree(void* block);

// What the reader reports. kAlert: a numbered alert (code; no message). kDecodingError: the report of
// a failed read (code: the error flag; detail: the code, then ", " and the file name). kLibraryWarning:
// a warning of the library (code: its message number; message: its text).
enum class JpegReport { kAlert, kReport, kLibraryWarning };
using JpegReportHook = void (*)(JpegReport kind, SInt32 code, const char* message, const std::string& detail);
// Null (the default): the reports are dropped.
void set_jpeg_report_hook(JpegReportHook hook);

// Reports a numbered alert (shows nothing).
void j_alert(SInt32 number);
// Reports `message` with a detail of the code in decimal and, with a path, ", " and its file name
// (nothing when the code is 0); shows nothing.
void j_alert2(SInt32 code, const char* message, const TKdStringUTF8* path);
