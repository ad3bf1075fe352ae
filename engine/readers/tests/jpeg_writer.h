// JPEG files for the reader tests, written by libjpeg's compressor into memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace readers_test {

struct JpegSpec {
  int width = 1;
  int height = 1;
  J_COLOR_SPACE colour = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE, JCS_CMYK, or JCS_UNKNOWN with `components`
  int components = 0;              // the count for JCS_UNKNOWN (at most 10)
  int quality = 95;
  int density_unit = 0;
  int x_density = 1;
  int y_density = 1;
  std::vector<std::string> app2;  // each the data of one APP2 marker, written in order
  bool progressive = false;
  bool arithmetic = false;
};

// One sample per component per pixel, row by row; `samples` is padded with 0 when short.
inline std::string WriteJpeg(const JpegSpec& spec, std::vector<uint8_t> samples) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = spec.colour == JCS_UNKNOWN ? spec.components
                           : spec.colour == JCS_GRAYSCALE ? 1
                           : spec.colour == JCS_CMYK      ? 4
                                                          : 3;
  cinfo.in_color_space = spec.colour;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.colour == JCS_CMYK) jpeg_set_colorspace(&cinfo, JCS_CMYK);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  // More components than one scan holds: a sequential file gives each component a scan of its own; a
  // progressive one codes the DCs four components a scan, then each component's ACs in one scan (fewer
  // scans, and so fewer tables, than libjpeg's own progression).
  std::vector<jpeg_scan_info> scans;
  if (cinfo.num_components > MAX_COMPS_IN_SCAN) {
    const int count = cinfo.num_components;
    if (spec.progressive) {
      for (int first = 0; first < count; first += MAX_COMPS_IN_SCAN) {
        jpeg_scan_info dc{std::min(MAX_COMPS_IN_SCAN, count - first), {}, 0, 0, 0, 0};
        for (int i = 0; i < dc.comps_in_scan; ++i) dc.component_index[i] = first + i;
        scans.push_back(dc);
      }
    }
    for (int i = 0; i < count; ++i) scans.push_back({1, {i, 0, 0, 0}, spec.progressive ? 1 : 0, 63, 0, 0});
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(spec.density_unit);
  cinfo.X_density = static_cast<UINT16>(spec.x_density);
  cinfo.Y_density = static_cast<UINT16>(spec.y_density);
  jpeg_start_compress(&cinfo, TRUE);
  for (const std::string& data : spec.app2)
    jpeg_write_marker(&cinfo, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(data.data()),
                      static_cast<unsigned>(data.size()));
  const size_t row_bytes = static_cast<size_t>(spec.width) * static_cast<size_t>(cinfo.input_components);
  samples.resize(row_bytes * static_cast<size_t>(spec.height));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = samples.data() + row_bytes * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string file(reinterpret_cast<char*>(out), size);
  std::free(out);
  return file;
}

// The data of an ICC APP2 marker: the name, sequence number and count, then `profile`.
inline std::string IccMarker(int sequence, int count, const std::string& profile) {
  std::string data("ICC_PROFILE", 12);
  data += static_cast<char>(sequence);
  data += static_cast<char>(count);
  return data + profile;
}

}  // namespace readers_test
