// The built bundle holds every image the screens load, at the size their layouts are computed for.
//
// The table below is written from the screens' layouts, not from the generator's list: each size is the
// one the frames around the image call for (see the comment beside each group). The folder is
// <build>/bundle/images, given by TINVOLO_BUNDLE_IMAGES.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Expected {
  const char* name;
  int width, height;
};

const Expected kImages[] = {
    // The option menu's icons reach down under their button's caption and carry it on a dark plate.
    // Main menu: 100 x 100 buttons, the image 20 from the top above a 14-point caption 5 from the foot;
    // the glow is centred on a button's foot; the panel carries four buttons from x 85 every 140
    // (85 + 3 * 140 + 100 + 85 = 690) and sits below the sub menus, whose y is 116 less.
    {"Style_white.png", 100, 80},
    {"Style_blue.png", 100, 80},
    {"transition_white.png", 100, 80},
    {"transition_blue.png", 100, 80},
    {"music_white.png", 100, 80},
    {"music_blue.png", 100, 80},
    {"save&share_white.png", 100, 80},
    {"save&share_blue.png", 100, 80},
    {"save&share_grey.png", 100, 80},
    {"glow.png", 100, 100},
    {"control-panel.png", 690, 110},
    // Painting styles: 120 x 110 buttons, image 5 from the top, caption 2 below the foot; two columns
    // at x 45 and 185, rows at 30, 140 and 250: 45 + 140 + 120 + 45 = 350 wide, 250 + 110 + 20 high.
    {"OilPainting.png", 112, 105},
    {"OilPainting_ontap.png", 112, 105},
    {"Impressionist.png", 112, 105},
    {"Impressionist_ontap.png", 112, 105},
    {"modern.png", 112, 105},
    {"modern_ontap.png", 112, 105},
    {"Pen&Ink.png", 112, 105},
    {"Pen&Ink_ontap.png", 112, 105},
    {"Illustration.png", 112, 105},
    {"Illustration_ontap.png", 112, 105},
    {"random.png", 112, 105},
    {"random_ontap.png", 112, 105},
    {"style_background.png", 350, 380},
    // Transitions and speeds: 90 x 100 buttons at y 20, image 10 (speeds 15) from the top, caption 15
    // from the foot; from x 40 (speeds 30) every 130: 40 + 130 + 90 + 40 = 300, 30 + 260 + 90 + 30 = 410.
    {"paint.png", 90, 80},
    {"paint_ontap.png", 90, 80},
    {"none.png", 90, 80},
    {"none_ontap.png", 90, 80},
    {"transition_background.png", 300, 140},
    {"slow.png", 90, 75},
    {"slow_ontap.png", 90, 75},
    {"medium.png", 90, 75},
    {"medium_ontap.png", 90, 75},
    {"High.png", 90, 75},
    {"High_ontap.png", 90, 75},
    {"speed_background.png", 410, 140},
    // Music: the settings table inset (40, 25) with 80 less width and 60 less height holds two 30-point
    // headers and four 37-point rows; the song picker inset (35, 25) gets 410 x 400.
    {"music_background1.png", 380, 300},
    {"music_background2.png", 480, 460},
    // Save and share: 80 x 100 buttons at y 20 from x 25 every 90: 25 + 180 + 80 + 25 = 310.
    {"postFB.png", 80, 80},
    {"postFB_ontap.png", 80, 80},
    {"mail.png", 80, 80},
    {"mail_ontap.png", 80, 80},
    {"save.png", 80, 80},
    {"save_ontap.png", 80, 80},
    {"save&share_background.png", 310, 140},
    // Comment strip: its size is the background's width by the "More" tab's height; the close button
    // is drawn at (15, h / 2 - 15 - its height / 2), the "More" caption at (25, 25) of its tab. Comment
    // list: a fixed 250 x 400 frame the background fills, buttons at 10 from the top.
    {"comment_background1.png", 600, 60},
    {"comment_background2.png", 250, 400},
    {"close.png", 30, 30},
    {"close_ontap.png", 30, 30},
    {"more.png", 90, 60},
    {"more_ontap.png", 90, 60},
    {"ico_minimize.png", 30, 30},
    {"ico_minimize_ontap.png", 30, 30},
    // Settings popover: 15 taller than its background, at y 64 of a 748-high screen, its background
    // ending where the landscape main menu begins (748 - 110 - 60 = 578); its table, inset (20, 45) with
    // 60 less height, shows three 50-point headers and eight 35-point rows unscrolled.
    {"options_background.png", 360, 514},
    {"checkmark.png", 24, 24},
    // Play strip: 60 x 60 touch areas 5 from its ends, arrows drawn 20 from the ends inside them.
    {"play_background.png", 300, 80},
    {"prev-arrow.png", 40, 40},
    {"prev-arrow-ontap.png", 40, 40},
    {"prev-arrow-disable.png", 40, 40},
    {"next-arrow.png", 40, 40},
    {"next-arrow-ontap.png", 40, 40},
    {"next-arrow-disable.png", 40, 40},
    {"play.png", 60, 60},
    {"play_ontap.png", 60, 60},
    // The progress bar's Paint & Share switch: a button background behind its title.
    {"Paint&Share_ON.png", 160, 36},
    {"Paint&Share_OFF.png", 160, 36},
    // Album tiles: frames 110 wide (inner rectangles (17, 26, 80, 60), (15, 26, 80, 60), (25, 17, 60, 80)),
    // the name below from y 115; the mark at (110 - its width - 10, 10).
    {"frame1.png", 110, 110},
    {"frame2.png", 110, 110},
    {"frame3.png", 110, 110},
    {"frame4.png", 110, 110},
    {"frame5.png", 110, 110},
    {"select.png", 30, 30},
    {"selectall_background.png", 430, 64},
    // Navigation bar: 44 high, filling up to 1024; the tabs of a 330-wide view are 175 and 165 wide
    // from x 0 and 155, drawn at tab2's size; gear and logo share a 200 x 44 widget.
    {"toolbar.png", 1024, 44},
    {"toolbar_hor.png", 1024, 44},
    {"tab.png", 175, 44},
    {"tab2.png", 175, 44},
    {"Ico_Options.png", 34, 34},
    {"Ico_Options_ontap.png", 34, 34},
    {"logo2.png", 150, 32},
    // Launch images: the screen in each orientation.
    {"Default-Portrait.png", 768, 1024},
    {"Default-Landscape.png", 1024, 768},
};

std::string bundle_folder() {
  const char* dir = std::getenv("TINVOLO_BUNDLE_IMAGES");
  return dir ? dir : "build/bundle/images";
}

uint32_t big_endian(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

struct Header {
  bool png = false;
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
};

// The PNG signature and the IHDR chunk, which must come first.
Header read_header(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[29] = {};
  Header h;
  if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return h;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  h.png = std::equal(kSignature, kSignature + 8, b) && big_endian(b + 8) == 13 && std::string(b + 12, b + 16) == "IHDR";
  h.width = big_endian(b + 16);
  h.height = big_endian(b + 20);
  h.bit_depth = b[24];
  h.colour_type = b[25];
  return h;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface load(std::string const& name) {
  return Surface(cairo_image_surface_create_from_png((bundle_folder() + "/" + name).c_str()), &cairo_surface_destroy);
}

// Pixels of an ARGB32 surface as (a, r, g, b) bytes, premultiplied.
std::vector<uint8_t> channels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(row[x] >> shift));
  }
  return out;
}

// The image a tapped, selected or disabled twin stands beside, or "" for an image without one.
std::string twin_of(std::string name) {
  const std::pair<const char*, const char*> marks[] = {{"_ontap", ""}, {"-ontap", ""},  {"-disable", ""},
                                                       {"_blue", "_white"}, {"_grey", "_white"},
                                                       {"Paint&Share_OFF", "Paint&Share_ON"}, {"tab2", "tab"}};
  for (auto const& [mark, base] : marks) {
    const size_t at = name.find(mark);
    if (at != std::string::npos) return name.replace(at, std::string(mark).size(), base);
  }
  return "";
}

TEST(BundleImages, EveryImageTheScreensLoadIsAPngOfItsLayoutSize) {
  for (auto const& e : kImages) {
    SCOPED_TRACE(e.name);
    const Header h = read_header(bundle_folder() + "/" + e.name);
    ASSERT_TRUE(h.png) << "missing or not a PNG";
    EXPECT_EQ(h.width, static_cast<uint32_t>(e.width));
    EXPECT_EQ(h.height, static_cast<uint32_t>(e.height));
    EXPECT_EQ(h.bit_depth, 8);
    EXPECT_TRUE(h.colour_type == 6 || h.colour_type == 2) << "8-bit RGBA (or RGB when opaque) expected";
  }
}

TEST(BundleImages, EveryImageDrawsOverAGoodPartOfItsArea) {
  for (auto const& e : kImages) {
    SCOPED_TRACE(e.name);
    Surface s = load(e.name);
    ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
    const std::vector<uint8_t> px = channels(s.get());
    size_t covered = 0;
    for (size_t i = 0; i < px.size(); i += 4) covered += px[i] > 16;
    EXPECT_GT(covered * 20, px.size() / 4) << "less than 5 % of the pixels are drawn";
  }
}

TEST(BundleImages, TappedSelectedAndDisabledTwinsDifferVisiblyFromTheirImage) {
  int twins = 0;
  for (auto const& e : kImages) {
    const std::string base = twin_of(e.name);
    if (base.empty()) continue;
    SCOPED_TRACE(std::string(e.name) + " against " + base);
    ++twins;
    Surface a = load(base), b = load(e.name);
    ASSERT_EQ(cairo_surface_status(a.get()), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(b.get()), CAIRO_STATUS_SUCCESS);
    const std::vector<uint8_t> pa = channels(a.get()), pb = channels(b.get());
    ASSERT_EQ(pa.size(), pb.size()) << "twins must be of one size";
    // Mean difference, in 0-255 units per channel, over the pixels either draws on and the two do not share
    // (a caption plate is the same in both twins); those must be a good part of what is drawn.
    double diff = 0;
    size_t drawn = 0, differing = 0;
    for (size_t i = 0; i < pa.size(); i += 4) {
      if (pa[i] == 0 && pb[i] == 0) continue;
      ++drawn;
      if (std::equal(pa.begin() + i, pa.begin() + i + 4, pb.begin() + i)) continue;
      ++differing;
      for (size_t c = 0; c < 4; ++c) diff += std::abs(pa[i + c] - pb[i + c]) / 4.0;
    }
    ASSERT_GT(differing, 0u);
    EXPECT_GT(differing * 5, drawn) << "the twins share more than four fifths of what they draw";
    EXPECT_GT(diff / differing, 12.0);
  }
  EXPECT_EQ(twins, 30);
}

}  // namespace
