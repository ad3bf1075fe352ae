/*
 * Decodes a JPEG into a canvas row by row. open_JPEG sets the mask choice and reaches
 * jpeg_read_tfile, which builds a JpegReadInfo, makes or resets the canvas, sends each decoded row
 * through PicPut, sets the resolution, applies the collected profile and destroys the record.
 * Library errors leave through my_error_exit, which longjmps to the guard set last, so that guard
 * must belong to a function still running. The marker and source callbacks run inside library
 * calls and find their data by casting the library's pointers back to the structs that begin with
 * them. The report hook and jpeg_zero_frisket are shared by all reads.
 */
#include "engine/readers/images/jpeg_reader.h"

#include <jerror.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/picture_revert.h"
#include "engine/readers/cm_document.h"
#include "engine/readers/files/tfile.h"
#include "engine/readers/images/resolution_units.h"
#include "engine/readers/images/tiff_reader.h"

bool jpeg_zero_frisket = false;

namespace {

constexpr unsigned long long kRoomAsked = 2097152;
constexpr SInt32 kAlertNoMemory = 11;
constexpr SInt32 kAlertNoCanvas = 73;
constexpr SInt32 kLargestSide = kLargestPictureSide;
constexpr SInt32 kProfilePiece = 4096;
constexpr char kIccMarkerName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};

JpegReportHook report_hook = nullptr;

JpegErrorManager* error_manager_of(j_common_ptr cinfo) { return reinterpret_cast<JpegErrorManager*>(cinfo->err); }

// The library's warnings go to the report hook instead of standard error.
void jpeg_output_message(j_common_ptr cinfo) {
  if (report_hook == nullptr) return;
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  report_hook(JpegReport::kLibraryWarning, cinfo->err->msg_code, text, std::string());
}

// One byte from the source, refilling its buffer when it is empty; false when the refill suspends.
bool next_byte(j_decompress_ptr cinfo, UInt8* out) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
  *out = *src->next_input_byte++;
  --src->bytes_in_buffer;
  return true;
}

// `count` bytes from the source into `out`.
bool next_bytes(j_decompress_ptr cinfo, UInt8* out, SInt32 count) {
  jpeg_source_mgr* src = cinfo->src;
  while (count > 0) {
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return false;
    const size_t take = src->bytes_in_buffer < static_cast<size_t>(count) ? src->bytes_in_buffer : static_cast<size_t>(count);
    std::memcpy(out, src->next_input_byte, take);
    src->next_input_byte += take;
    src->bytes_in_buffer -= take;
    out += take;
    count -= static_cast<SInt32>(take);
  }
  return true;
}

void skip(j_decompress_ptr cinfo, long count) { (*cinfo->src->skip_input_data)(cinfo, count); }

// Ends the read once the file has gone beyond the scans it may carry.
void count_scans(j_common_ptr cinfo) {
  auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
  // Scan 500 passes and scan 501 raises the error. The library calls this while it works, so the
  // jump lands in the guard of start_decompression or JpegReadScanline, whichever is active.
  if (decompressor->input_scan_number > kMostJpegScans) ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, decompressor->input_scan_number);
}

// Whether the compressed data after the header can fill the declared picture: a Huffman-coded scan
// codes no block's DC in less than one bit, so every block of every component takes at least one.
// `file_left` is what the file holds beyond the source's buffer. The components' block counts are known
// once the header is read.
bool data_fills_picture(j_decompress_ptr cinfo, SInt64 file_left) {
  // BytesLeft gives -1 when the length cannot be told; the picture then passes instead of being
  // refused.
  if (file_left < 0) return true;
  UInt64 blocks = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& component = cinfo->comp_info[i];
    blocks += UInt64{component.width_in_blocks} * UInt64{component.height_in_blocks};
  }
  // Bytes times 8 are the bits on hand. A 1000 x 1000 grey picture has 125 x 125 = 15625 blocks,
  // so 1954 bytes pass and 1953 do not.
  return (UInt64{cinfo->src->bytes_in_buffer} + static_cast<UInt64>(file_left)) * 8 >= blocks;
}

// The colour spaces the reader turns into canvas pixels: grey from one component, colour from three.
bool colour_is_read(j_decompress_ptr cinfo) {
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE) return cinfo->num_components == 1;
  if (cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB) return cinfo->num_components == 3;
  return false;
}

}  // namespace

void set_jpeg_report_hook(JpegReportHook hook) { report_hook = hook; }

void j_alert(SInt32 number) {
  if (report_hook != nullptr) report_hook(JpegReport::kAlert, number, nullptr, std::string());
}

void j_alert2(SInt32 code, const char* message, const TKdStringUTF8* path) {
  std::string detail;
  // Code 0 leaves the detail empty even when a path is given; code 1 with a file named photo.jpg
  // gives "1, photo.jpg".
  if (code != 0) {
    detail = std::to_string(code);
    if (path != nullptr) detail += ", " + static_cast<std::string>(path->GetFileNameFromPathName());
  }
  if (report_hook != nullptr) report_hook(JpegReport::kReport, code, message, detail);
}

// ---- The profile sink --------------------------------------------------------------------------------

membuffer::membuffer()
    : bytes_(std::ios::in | std::ios::out | std::ios::binary), writer_(new std::ostream(&bytes_)) {}

membuffer::~membuffer() { delete writer_; }

const UInt8* membuffer::buffer() const { return reinterpret_cast<const UInt8*>(bytes_.view().data()); }

SInt32 membuffer::size() const { return static_cast<SInt32>(bytes_.view().size()); }

SInt32 WriteProfileToMyBuffer(membuffer* sink, const UInt8* bytes, SInt32 count) {
  if (sink == nullptr || bytes == nullptr || count <= 0) return 0;
  std::ostream* writer = sink->getWriter();
  if (writer == nullptr) return 0;
  writer->write(reinterpret_cast<const char*>(bytes), count);
  // A stream that has failed stays failed, so after one bad write later calls return 0 too;
  // get_app2 stops at the first count that differs.
  return writer->good() ? count : 0;
}

// Must run before jpeg_read_header, because without a sink get_app2 skips the profile markers.
// JpegInfoFree deletes the sink.
void JpegReadAllocateICCProfileBuffers(JpegReadInfo* info) {
  info->decompressor->profile_sink = new membuffer();
  info->decompressor->profile_writer = WriteProfileToMyBuffer;
}

bool JpegReadGetColorProfileBuffer(JpegReadInfo* info, const UInt8** bytes, SInt32* size) {
  if (info == nullptr || info->decompressor == nullptr || info->decompressor->profile_sink == nullptr ||
      bytes == nullptr || size == nullptr)
    return false;
  const membuffer* sink = info->decompressor->profile_sink;
  if (sink->size() == 0) return false;
  *bytes = sink->buffer();
  *size = sink->size();
  return true;
}

// ---- The source over a file object -------------------------------------------------------------------

void jpeg_tfile_src(j_decompress_ptr cinfo, TFile* file) {
  if (cinfo->src != nullptr) return;
  // The permanent pool keeps the source until the decompressor is destroyed, while the input
  // buffer made in init_source goes with the image pool.
  auto* source = static_cast<TFileRead*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(TFileRead)));
  source->pub.init_source = TFileRead::init_source;
  source->pub.fill_input_buffer = TFileRead::fill_input_buffer;
  source->pub.skip_input_data = TFileRead::skip_input_data;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = TFileRead::term_source;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->file = file;
  source->buffer = nullptr;
  source->start_of_file = true;
  cinfo->src = &source->pub;
}

void TFileRead::init_source(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<TFileRead*>(cinfo->src);
  source->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBufferSize));
  source->start_of_file = true;
  // Starts from the top whatever position the caller's file object was left at. With no stream
  // open, the first Read reports the failure.
  source->file->SetPosition(0);
}

boolean TFileRead::fill_input_buffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<TFileRead*>(cinfo->src);
  SInt32 count = 0;
  const UInt32 status = source->file->Read(source->buffer, kBufferSize, &count);
  // kEndOfFile is let through because the last block of a file is usually short and its bytes
  // still count.
  if (status != 0 && status != TFile::kEndOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  if (count <= 0) {
    if (source->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The file ended early: an end-of-image marker lets the library finish from what it has.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->pub.next_input_byte = source->buffer;
  source->pub.bytes_in_buffer = static_cast<size_t>(count);
  source->start_of_file = false;
  return TRUE;
}

void TFileRead::skip_input_data(j_decompress_ptr cinfo, long count) {
  // get_app2 can pass a length of zero or less for a marker without data, which must not move the
  // source.
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  // With 1000 bytes buffered, skipping 70000 leaves 69000, then 3464 after a full 65536-byte
  // block, and the next block is entered at 3464. Past the end of the file each refill supplies
  // two bytes, so the loop still ends.
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TFileRead::term_source(j_decompress_ptr) {}

// ---- Errors and markers ------------------------------------------------------------------------------

void my_error_exit(j_common_ptr cinfo) { std::longjmp(error_manager_of(cinfo)->jump, 1); }

boolean get_app2(j_decompress_ptr cinfo) {
  UInt8 high = 0;
  UInt8 low = 0;
  if (!next_byte(cinfo, &high) || !next_byte(cinfo, &low)) return FALSE;
  // The length field is big-endian and counts its own two bytes: 0x0C58 is 3160, which leaves 3158
  // to read, 3144 of them profile data after the 14-byte header.
  long length = static_cast<long>((high << 8) | low) - 2;
  if (length < 14) {
    skip(cinfo, length);
    return TRUE;
  }
  UInt8 header[14];
  if (!next_bytes(cinfo, header, 14)) return FALSE;
  length -= 14;
  auto* decompressor = reinterpret_cast<JpegDecompress*>(cinfo);
  // APP2 also carries data of other kinds, so a marker without the ICC name is skipped whole,
  // which leaves the source at the next marker.
  if (std::memcmp(header, kIccMarkerName, sizeof kIccMarkerName) != 0 || decompressor->profile_sink == nullptr ||
      decompressor->profile_writer == nullptr) {
    skip(cinfo, length);
    return TRUE;
  }
  // The sequence number and marker count (bytes 13 and 14) are not looked at: the profile is every ICC
  // marker's data in file order.
  UInt8 piece[kProfilePiece];
  while (length > 0) {
    // A marker can hold nearly 64 KiB, so its data goes through the stack buffer in pieces: 10000
    // bytes pass as 4096, 4096 and 1808.
    const SInt32 chunk = length < kProfilePiece ? static_cast<SInt32>(length) : kProfilePiece;
    if (!next_bytes(cinfo, piece, chunk)) return FALSE;
    if ((*decompressor->profile_writer)(decompressor->profile_sink, piece, chunk) != chunk) return FALSE;
    length -= chunk;
  }
  return TRUE;
}

// ---- The reader record -------------------------------------------------------------------------------
// The functions that set an error guard hold nothing with a destructor: the error exit jumps over them.

namespace {

enum class JpegStart { kStarted, kRefused, kColourNotRead };

// Reads the header and starts decompression under the record's error guard; kRefused after a library
// error or for a picture the engine cannot hold. A colour space the reader does not read is found before
// decompression starts, which would make the library's whole-image buffers for every component.
// Nothing here is changed after the guard is set, so the error exit clobbers nothing.
JpegStart start_decompression(JpegReadInfo* const info, TFile* const file) {
  j_decompress_ptr const cinfo = &info->decompressor->cinfo;
  // A library error below returns here a second time with 1. The guard comes before
  // jpeg_CreateDecompress because that call can fail too.
  if (setjmp(info->error_manager->jump) != 0) return JpegStart::kRefused;
  // The version is the installed library's own: it refuses any other.
  jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  // jpeg_CreateDecompress clears the struct and makes its marker reader, so the processor and the
  // source can only be installed after it.
  jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, get_app2);
  jpeg_tfile_src(cinfo, file);
  JpegReadAllocateICCProfileBuffers(info);
  jpeg_read_header(cinfo, TRUE);
  // Sides the engine's canvases cannot hold, and sizes the file's data cannot fill, are refused before the
  // library allocates for them.
  if (cinfo->image_width == 0 || cinfo->image_width > kLargestSide || cinfo->image_height == 0 ||
      cinfo->image_height > kLargestSide)
    return JpegStart::kRefused;
  if (!colour_is_read(cinfo)) return JpegStart::kColourNotRead;
  // BytesLeft counts from the end of the block already in the buffer, so adding bytes_in_buffer
  // counts the data after the header exactly once.
  if (!data_fills_picture(cinfo, file->BytesLeft())) return JpegStart::kRefused;
  // The memory limit and the scan monitor have to be in place first: for a progressive file
  // jpeg_start_decompress reads the scans and keeps their coefficients.
  cinfo->mem->max_memory_to_use = kLargestJpegWork;
  info->decompressor->progress.progress_monitor = count_scans;
  cinfo->progress = &info->decompressor->progress;
  // Colour comes as four-byte blue-green-red-unused pixels: one engine pixel word each.
  if (cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(cinfo);
  return JpegStart::kStarted;
}

}  // namespace

JpegReadInfo* JpegReadCreateTFile(TFile& file) {
  // The memory must be zeroed: JpegInfoFree looks at each pointer, so a record made only in part
  // can still be released.
  auto* info = static_cast<JpegReadInfo*>(std::calloc(1, sizeof(JpegReadInfo)));
  if (info == nullptr) return nullptr;
  info->decompressor = static_cast<JpegDecompress*>(std::calloc(1, sizeof(JpegDecompress)));
  info->error_manager = static_cast<JpegErrorManager*>(std::calloc(1, sizeof(JpegErrorManager)));
  if (info->decompressor == nullptr || info->error_manager == nullptr) {
    JpegInfoFree(info);
    std::free(info);
    return nullptr;
  }
  j_decompress_ptr cinfo = &info->decompressor->cinfo;
  // jpeg_std_error fills in all the handlers, so the two replacements must follow it, and err must
  // be set before the decompressor is created.
  cinfo->err = jpeg_std_error(&info->error_manager->pub);
  info->error_manager->pub.error_exit = my_error_exit;
  info->error_manager->pub.output_message = jpeg_output_message;
  const JpegStart start = start_decompression(info, &file);
  info->components = cinfo->num_components;
  // The error flag stays 0 here, which lets jpeg_read_tfile tell an unread colour space from a
  // library error. The width, height and row_bytes stay 0 as well.
  if (start == JpegStart::kColourNotRead) return info;
  if (start == JpegStart::kRefused) {
    info->error = 1;
    return info;
  }
  info->width = static_cast<SInt32>(cinfo->output_width);
  info->height = static_cast<SInt32>(cinfo->output_height);
  info->row_bytes = static_cast<SInt32>(cinfo->output_width) * cinfo->output_components;
  return info;
}

SInt32 JpegReadScanline(JpegReadInfo* info, UInt8* row) {
  j_decompress_ptr cinfo = &info->decompressor->cinfo;
  if (static_cast<SInt32>(cinfo->output_scanline) >= info->height) return 1;
  // The guard of start_decompression is void once that function has returned, so each line fills
  // the jump buffer anew.
  if (setjmp(info->error_manager->jump) != 0) {
    info->error = 1;
    return 1;
  }
  JSAMPROW rows[1] = {row};
  jpeg_read_scanlines(cinfo, rows, 1);
  return 0;
}

SInt32 JpegReadDestroy(JpegReadInfo* info) {
  if (info == nullptr) return 0;
  if (info->decompressor != nullptr && info->error_manager != nullptr) {
    j_decompress_ptr cinfo = &info->decompressor->cinfo;
    if (cinfo->err != nullptr) {
      // jpeg_finish_decompress raises an error itself when lines are still unread; the jump then
      // goes on to the destroy, which has its own guard.
      if (setjmp(info->error_manager->jump) == 0) jpeg_finish_decompress(cinfo);
      if (setjmp(info->error_manager->jump) == 0) jpeg_destroy_decompress(cinfo);
    }
  }
  JpegInfoFree(info);
  std::free(info);
  return 0;
}

void JpegInfoFree(JpegReadInfo* info) {
  if (info->file != nullptr) std::fclose(info->file);
  info->file = nullptr;
  std::free(info->work_buffer);
  info->work_buffer = nullptr;
  // The sink was made with new, so it is deleted here, before the calloc'd decompressor that
  // points to it is freed.
  if (info->decompressor != nullptr) delete info->decompressor->profile_sink;
  std::free(info->decompressor);
  info->decompressor = nullptr;
  std::free(info->error_manager);
  info->error_manager = nullptr;
}

// ---- Rows and resolution -----------------------------------------------------------------------------

void* RDmalloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void* RDcalloc(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return nullptr;
  // A zero count or size becomes 1, so a null result means failure and not an empty request.
  return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void RDfree(void* block) { std::free(block); }

void PicPut(canvas* c, SInt16 row, SInt16 count, UInt32* pixels, bool colour) {
  for (SInt16 x = 0; x < count; ++x) {
    if (!colour) {
      // Grey arrives with 0xFF in the top byte and the XOR clears it: 0xFF808080 becomes
      // 0x00808080.
      pixels[x] ^= 0xFF000000u;
    } else if (jpeg_zero_frisket) {
      // The decoder's fourth byte carries no picture data, so both colour cases set the mask byte
      // outright.
      pixels[x] &= 0x00FFFFFFu;
    } else {
      pixels[x] |= 0xFF000000u;
    }
  }
  RIP_pb_put(c->image, row, 0, count, pixels);
}

void SetDPU(canvas* c, double dots_per_inch) { c->resolution = static_cast<float>(dpi_to_dpu(dots_per_inch)); }

void SetDPUfromDPCM(canvas* c, double dots_per_centimetre) {
  c->resolution = static_cast<float>(dpcm_to_dpu(dots_per_centimetre));
}

// ---- The read ----------------------------------------------------------------------------------------

canvas* open_JPEG(const TKdStringUTF8& path, bool revert, bool zero_mask, bool flag3, bool flag4) {
  if (!RIP_memory_prep(kRoomAsked)) {
    stop_alert(kAlertNoMemory);
    return nullptr;
  }
  // Set before the read because PicPut looks at it for each colour row; a direct jpCPP1 call uses
  // whatever value was set last.
  jpeg_zero_frisket = zero_mask;
  return jpCPP1(path, revert, flag3, flag4);
}

canvas* jpCPP1(const TKdStringUTF8& path, bool revert, bool flag3, bool flag4) {
  // A path that cannot be opened shows up as a read failure in the first fill_input_buffer, hence
  // as decoding error 1. The file closes on return, after the record is destroyed.
  TFile file{static_cast<std::string>(path)};
  return jpeg_read_tfile(file, path, revert, flag3, flag4);
}

canvas* jpeg_read_tfile(TFile& file, const TKdStringUTF8& path, bool revert, bool flag3, bool flag4) {
  JpegReadInfo* info = JpegReadCreateTFile(file);
  if (info == nullptr) {
    j_alert2(1, "JPEG Decoding Error", &path);
    return nullptr;
  }
  canvas* c = nullptr;
  UInt8* row = nullptr;
  UInt32* grey = nullptr;
  bool failed = info->error != 0;
  const j_decompress_ptr cinfo = &info->decompressor->cinfo;
  if (!failed) {
    const bool is_grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    // A colour space that start_decompression turned down arrives with error 0, so this is the
    // only report made for it.
    if (!colour_is_read(cinfo)) {
      j_alert2(0, "JPEG CMYK Not Supported", nullptr);
      failed = true;
    } else {
      // The row buffers come before the canvas, so running short of memory here leaves the current
      // document untouched on a revert.
      row = static_cast<UInt8*>(RDcalloc(static_cast<size_t>(info->row_bytes), 1));
      if (is_grey && row != nullptr) grey = static_cast<UInt32*>(RDmalloc(static_cast<size_t>(info->width) * 4));
      if (row == nullptr || (is_grey && grey == nullptr)) {
        j_alert(kAlertNoMemory);
        failed = true;
      }
    }
    if (!failed) {
      const auto height = static_cast<SInt16>(info->height);
      const auto width = static_cast<SInt16>(info->width);
      c = revert ? static_cast<canvas*>(revert_picture(height, width, false)) : make_picture(height, width, path, 0, true);
      if (c == nullptr) {
        j_alert(kAlertNoCanvas);
        failed = true;
      }
    }
    for (SInt16 y = 0; !failed && y < info->height; ++y) {
      if (JpegReadScanline(info, row) != 0) {
        failed = true;
      } else if (is_grey) {
        // The multiplication copies the grey into three bytes, 0x80 giving 0x00808080, and the
        // addition sets the top byte that PicPut then inverts to 0.
        for (SInt32 x = 0; x < info->width; ++x) grey[x] = 0xFF000000u + row[x] * 0x010101u;
        PicPut(c, y, static_cast<SInt16>(info->width), grey, false);
      } else {
        PicPut(c, y, static_cast<SInt16>(info->width), reinterpret_cast<UInt32*>(row), true);
      }
    }
    if (!failed) {
      // Unit 1 is dots per inch and unit 2 dots per centimetre. Unit 0 gives just an aspect ratio,
      // so the resolution keeps its value.
      if (cinfo->density_unit == 1) {
        SetDPU(c, cinfo->X_density);
      } else if (cinfo->density_unit == 2) {
        SetDPUfromDPCM(c, cinfo->X_density);
      }
      c->resolution_unit = 1;
    }
  }
  // A canvas made here goes again when the read fails; a reverted canvas stays the document's.
  if (failed && c != nullptr) {
    if (!revert) dispose_picture(c);
    c = nullptr;
  }
  RDfree(row);
  RDfree(grey);
  // Copied now because JpegReadDestroy frees the record before the report is made.
  const SInt32 error = info->error;

  // Colour management, for a canvas made new.
  if (c != nullptr && !revert && c->getCMDoc() != nullptr) {
    const UInt8* profile = nullptr;
    SInt32 profile_size = 0;
    // The profile bytes belong to the sink, so ApplyProfile has to run before JpegReadDestroy.
    // Without a profile they stay null and 0, and ApplyProfile is still called.
    JpegReadGetColorProfileBuffer(info, &profile, &profile_size);
    UInt8 out = 0;
    const std::wstring file_name = static_cast<std::wstring>(path.GetFileNameFromPathName());
    if (!c->getCMDoc()->ApplyProfile(flag3 ? canvas::main_buffer : nullptr, profile, profile_size, file_name, &out,
                                     flag3, flag4)) {
      dispose_picture(c);
      c = nullptr;
    }
  }
  JpegReadDestroy(info);
  if (error != 0) j_alert2(error, "JPEG Decoding Error", &path);
  return c;
}
