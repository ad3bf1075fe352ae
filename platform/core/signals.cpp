/*
 * Queries the signal's present action first, and installs the new one only when that is not
 * SIG_IGN.
 */
#include "platform/core/signals.h"

namespace platform {

bool SetSignalActionUnlessIgnored(int signal_number, const struct sigaction& action, struct sigaction* former) {
  struct sigaction found = {};
  sigaction(signal_number, nullptr, &found);
  if (former != nullptr) *former = found;
  if (found.sa_handler == SIG_IGN) return false;
  return sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace platform
