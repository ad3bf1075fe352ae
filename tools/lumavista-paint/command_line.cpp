/*
 * Turns the painter's arguments into checked PaintOptions, or throws UsageError with a line for
 * the user. ParseCommandLine walks the arguments once, checking each value as it is read, and
 * leaves the rules that span several arguments, and the default style, until the walk is over.
 * Styles are looked up in one shared table, which also supplies the default and the --all-styles
 * list. OutputPathFor relies on the finished style list, so it is for use after parsing. The size
 * refusal and the help text share one wording of the engine's limit.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "engine/autopaint/interface/engine_interface.h"
#include "engine/core/application_styles.h"

namespace lumavista {

namespace {

// The error text in ParseStyle and the help spell this number out, so they must change with it.
constexpr int kLastEngineStyle = 10;

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A whole decimal number that fills the text, or nothing.
std::optional<long long> whole_number(const std::string& text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign and reports overflow through ec. It stops at
  // the first character that does not belong, so "12x" leaves p short of end and is refused. A
  // minus sign is accepted; callers check the range.
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

const std::vector<PaintStyle>& ApplicationStyles() {
  static const std::vector<PaintStyle> styles = [] {
    std::vector<PaintStyle> out;
    for (const ApplicationStyle& s : kApplicationStyles) out.push_back({std::string(s.name), s.engine_style});
    return out;
  }();
  return styles;
}

PaintStyle ParseStyle(const std::string& text) {
  const std::string name = lower(text);
  for (const PaintStyle& s : ApplicationStyles())
    if (s.name == name) return s;
  if (const auto n = whole_number(text); n && *n >= 1 && *n <= kLastEngineStyle) {
    // A number that belongs to a named style yields that style, so 1 and oil give the same output
    // names; other numbers get a made-up name such as style5.
    for (const PaintStyle& s : ApplicationStyles())
      if (s.engine_style == *n) return s;
    return PaintStyle{"style" + std::to_string(*n), static_cast<int>(*n)};
  }
  throw UsageError("unknown style \"" + text +
                   "\" (use oil, impressionist, modern, illustration, pen-and-ink or a number from 1 to 10)");
}

PaintOptions ParseCommandLine(const std::vector<std::string>& args) {
  PaintOptions o;
  std::vector<std::string> files;
  bool all_styles = false;
  bool style_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advancing i makes the loop skip the value. It is taken even when it starts with a dash, so
    // "--seed -5" fails the seed's range check and not as an unknown option.
    auto value = [&](const char* option) -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      // Returns before the file checks, so --help needs no files; a bad argument ahead of it still
      // throws.
      o.help = true;
      return o;
    } else if (a == "--style") {
      o.styles = {ParseStyle(value("--style"))};
      style_given = true;
    } else if (a == "--seed") {
      const std::string& v = value("--seed");
      const auto n = whole_number(v);
      // The upper bound is the largest 32-bit int, so the cast below loses nothing.
      if (!n || *n < 0 || *n > 2147483647) throw UsageError("--seed wants a whole number from 0 to 2147483647, not \"" + v + "\"");
      o.seed = static_cast<int>(*n);
    } else if (a == "--size") {
      const std::string& v = value("--size");
      if (lower(v) == "full") {
        o.size = SizeMode::Full;
      } else {
        // Lowering keeps the length, so the position also holds in v and 800X600 works. An empty
        // side, as in "800x", is no whole number and is refused.
        const size_t x = lower(v).find('x');
        const auto w = x == std::string::npos ? std::nullopt : whole_number(v.substr(0, x));
        const auto h = x == std::string::npos ? std::nullopt : whole_number(v.substr(x + 1));
        if (!w || !h || *w < 1 || *h < 1 || *w > kLargestPaintingSide || *h > kLargestPaintingSide)
          throw UsageError("--size wants WIDTHxHEIGHT (1 to " + std::to_string(kLargestPaintingSide) +
                           " each) or full, not \"" + v + "\"");
        // Refused here rather than after the tile store fills: a larger canvas would fail late and slowly.
        if (!painting_size_fits(static_cast<int>(*w), static_cast<int>(*h)))
          throw UsageError("--size " + v + " is larger than the engine paints: " + PaintingSizeLimit());
        o.size = SizeMode::Exact;
        o.width = static_cast<int>(*w);
        o.height = static_cast<int>(*h);
      }
    } else if (a == "--all-styles") {
      // Only noted here, because a --style may still follow; the clash is checked after the loop.
      all_styles = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a + " (see --help)");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) throw UsageError("expected an input photograph and an output .png file (see --help)");
  if (all_styles && style_given) throw UsageError("--style and --all-styles exclude each other");
  o.input = files[0];
  o.output = files[1];
  // The case of the extension does not matter, and a file named just ".png" is refused because it
  // counts as having no extension.
  if (lower(std::filesystem::path(o.output).extension().string()) != ".png")
    throw UsageError("the output file must end in .png: " + o.output);
  if (all_styles)
    o.styles = ApplicationStyles();
  else if (o.styles.empty())
    o.styles = {ApplicationStyles().front()};
  return o;
}

std::string OutputPathFor(const PaintOptions& options, const PaintStyle& style) {
  if (options.styles.size() == 1) return options.output;
  std::filesystem::path p(options.output);
  // The folder and the extension's spelling are kept: out/cat.PNG in style oil becomes
  // out/cat-oil.PNG.
  p.replace_filename(p.stem().string() + "-" + style.name + p.extension().string());
  return p.string();
}

std::string PaintingSizeLimit() {
  constexpr int kSquare = [] {
    // Worked out at compile time by growing a square one whole tile a side until the next no
    // longer fits. With 361 tiles of 240 pixels, 19 x 19 fits and 20 x 20 = 400 does not, giving
    // 4560.
    int side = kPaintingTileSide;
    while (painting_size_fits(side + kPaintingTileSide, side + kPaintingTileSide)) side += kPaintingTileSide;
    return side;
  }();
  return "at most " + std::to_string(kLargestPaintingSide) + " a side and " + std::to_string(kLargestPaintingTiles) +
         " tiles of " + std::to_string(kPaintingTileSide) + " x " + std::to_string(kPaintingTileSide) + " pixels (" +
         std::to_string(kSquare) + " x " + std::to_string(kSquare) + ", for instance)";
}

std::string HelpText() {
  return "usage: lumavista-paint [--style NAME|N] [--seed N] [--size WxH|full] [--all-styles] IN OUT.png\n"
         "\n"
         "Paints the photograph IN (JPEG or PNG) and writes the painting to OUT.png.\n"
         "\n"
         "  --style NAME|N   oil (default), impressionist, modern, illustration, pen-and-ink,\n"
         "                   or an engine style number from 1 to 10\n"
         "  --all-styles     paint the five named styles into OUT-oil.png, OUT-impressionist.png, ...\n"
         "  --seed N         paint reproducibly from seed N (by default each painting is seeded from the clock)\n"
         "  --size WxH|full  paint at WxH pixels, or at the photograph's own size; by default the\n"
         "                   photograph is fitted to 1024 x 768 (768 x 1024 when not wider than tall),\n"
         "                   and kept as it is when both sides are below 512. The engine paints\n"
         "                   " + PaintingSizeLimit() + "\n"
         "  --help           show this text\n"
         "\n"
         "Progress is shown on standard error when it is a terminal. Ctrl-C (or SIGTERM, or closing the\n"
         "terminal) stops the painting and still writes what was painted so far, uncompressed so as to end\n"
         "at once (as it writes a finished painting it is writing then), compressed when the uncompressed\n"
         "file does not fit on the disk; a signal left ignored by the caller (nohup) stays ignored. Nothing\n"
         "is written when the input cannot be painted, when OUT is the photograph itself or when its folder\n"
         "cannot be written.\n";
}

}  // namespace lumavista
