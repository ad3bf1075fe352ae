// Shared by the fuzz targets: readers that take a path get the input through one temporary file per
// process, rewritten for every input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class InputFile {
 public:
  explicit InputFile(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tinvolo-fuzz-XXXXXX";
    std::string dir = pattern;
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    path_ = dir_ + "/input" + suffix;
  }
  ~InputFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file holding exactly these bytes.
  const std::string& Write(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path_;
  }
  // A second file in the same folder.
  std::string Sibling(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace fuzz
