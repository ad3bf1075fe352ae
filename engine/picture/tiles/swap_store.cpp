/*
 * Keeps fixed-size blocks in an unlinked temporary file, each at an offset computed from its slot
 * number. The first write opens the file, and reads and writes then share one transfer loop that
 * finishes the whole block or reports failure.
 */
#include "engine/picture/tiles/swap_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "engine/foundation/diagnostics/alerts.h"

TileSwapStore::~TileSwapStore() { close(); }

// Closing the descriptor discards every stored block, since the file has no name left; a later
// write starts with an empty file.
void TileSwapStore::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool TileSwapStore::open() {
  if (fd >= 0) return true;
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && dir[0] == '/') ? dir : "/tmp";
  path += "/tinvolo-swap-XXXXXX";
  const int f = ::mkostemp(path.data(), O_CLOEXEC);  // creates the file with mode 0600
  if (f < 0) {
    const std::string line = "cannot create the tile swap file in " + path + ": " + std::strerror(errno);
    diagnostic_line(line.c_str());
    return false;
  }
  ::unlink(path.c_str());
  fd = f;
  return true;
}

namespace {

// Moves all bytes of one slot through pread or pwrite, going on after short transfers and
// interruptions.
template <class Buffer, class Transfer>
bool transfer_all(int fd, Buffer* p, int bytes, off_t offset, Transfer transfer) {
  size_t left = static_cast<size_t>(bytes);
  while (left > 0) {
    const ssize_t n = transfer(fd, p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    // Zero from pread means the end of the file, so a slot past the written data fails here.
    if (n <= 0) return false;
    p += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool TileSwapStore::write(SInt64 slot, const void* block, int bytes) {
  if (slot < 1 || bytes <= 0 || !open()) return false;
  // Slot 1 starts at offset 0, and slot 3 with 230,400-byte blocks at 460,800. Callers must pass
  // the same size each time, or slots overlap.
  return transfer_all(fd, static_cast<const char*>(block), bytes, static_cast<off_t>(slot - 1) * bytes, ::pwrite);
}

bool TileSwapStore::read(SInt64 slot, void* block, int bytes) {
  if (slot < 1 || bytes <= 0 || fd < 0) return false;
  return transfer_all(fd, static_cast<char*>(block), bytes, static_cast<off_t>(slot - 1) * bytes, ::pread);
}
