/*
 * Holds the state of the display transfer curve and resets it to the identity: one table is filled
 * with its own indices and copied into the other three, once all four exist.
 */
#include "engine/picture/display/transfer_curve.h"

#include <cstring>

bool unity_transfer = false;
UInt8* transfer_table_red = nullptr;
UInt8* transfer_table_green = nullptr;
UInt8* transfer_table_blue = nullptr;
UInt8* transfer_table_alpha = nullptr;

void set_unity_transfer() {
  unity_transfer = true;
  if (!transfer_table_alpha || !transfer_table_red || !transfer_table_green || !transfer_table_blue) return;
  for (int i = 0; i < 256; ++i) transfer_table_alpha[i] = static_cast<UInt8>(i);
  std::memcpy(transfer_table_red, transfer_table_alpha, 256);
  std::memcpy(transfer_table_green, transfer_table_alpha, 256);
  std::memcpy(transfer_table_blue, transfer_table_alpha, 256);
}
