// A stand-in for a desktop helper program (xdg-open, xdg-email): a shell script in a fresh folder that writes
// each argument it gets, ended by a zero byte, to the file "arguments" beside it, then runs `tail` (say,
// "exit 3").
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/scoped_fixtures.h"

namespace fixture {

struct ArgumentRecorder {
  TempDir dir;
  std::filesystem::path program;
  std::filesystem::path output;

  explicit ArgumentRecorder(const std::string& tail = "", const std::string& name = "record-arguments") {
    output = std::filesystem::path(dir.path()) / "arguments";
    program = dir.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + output.string() +
                                  "'\n" + tail + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  // What the program got, in order.
  std::vector<std::string> Arguments() const {
    std::ifstream in(output, std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return arguments;
  }
};

}  // namespace fixture
