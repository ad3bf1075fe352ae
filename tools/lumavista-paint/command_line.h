// The painter's command line:
//   lumavista-paint [--style NAME|N] [--seed N] [--size WxH|full] [--all-styles] IN OUT.png
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumavista {

// A command line the painter cannot follow; the message is one line for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An application style: its name and the engine style number it paints with.
struct PaintStyle {
  std::string name;
  int engine_style;
};

// The five styles of the application (engine/core/application_styles.h), in engine-style order: oil 1,
// impressionist 2, modern 3, illustration 4, pen-and-ink 9.
const std::vector<PaintStyle>& ApplicationStyles();

// A style by application name (any letter case) or engine number 1 to 10. Throws UsageError otherwise.
PaintStyle ParseStyle(const std::string& text);

enum class SizeMode { Application, Full, Exact };

struct PaintOptions {
  std::vector<PaintStyle> styles;  // one, or the five with --all-styles
  std::optional<int> seed;
  SizeMode size = SizeMode::Application;
  int width = 0;  // with SizeMode::Exact
  int height = 0;
  std::string input;
  std::string output;
  bool help = false;
};

// Reads the arguments after the program name. Throws UsageError for anything it cannot follow.
PaintOptions ParseCommandLine(const std::vector<std::string>& args);

// The output file of one style: OUT itself for a single style; with several, "<stem>-<style>.png" beside it.
std::string OutputPathFor(const PaintOptions& options, const PaintStyle& style);

// The --help text.
std::string HelpText();

// The sizes the engine paints, as the help, the --size check and the full-size check say them: "at most
// 16382 a side and 361 tiles of 240 x 240 pixels (4560 x 4560, for instance)".
std::string PaintingSizeLimit();

}  // namespace lumavista
