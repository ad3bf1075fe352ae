/*
 * Builds token records in local variables and passes them to token_put, header first and parameter
 * bytes after, where they are dropped.
 */
#include "engine/foundation/panels/recording_hooks.h"

bool broadcasting_suspended = false;

bool temp_suspend_broadcasting() {
  // Returning the earlier state lets suspend and resume pairs nest: an inner pair puts back true,
  // so broadcasting stays held off until the outer one ends.
  const bool was = broadcasting_suspended;
  broadcasting_suspended = true;
  return was;
}

void temp_resume_broadcasting(bool suspended) { broadcasting_suspended = suspended; }

void token_put(const void*, SInt32, SInt16) {}

void token_put_inner(const void*, SInt32, SInt16) {}

void rec_token_header(SInt16 token, SInt32 length) {
  const token_record record{token, 0, length};
  token_put(&record, sizeof record, 6);
}

void rec_token(SInt16 token) { rec_token_header(token, 8); }

void rec_short_parameter_change(SInt16 parameter, SInt16 value) {
  // The length of 10 is the 8-byte header plus the 2-byte value put after it.
  const token_record record{6, parameter, 10};
  token_put(&record, sizeof record, 6);
  token_put(&value, sizeof value, 1);
}

void rec_pascal_string(SInt16 token, unsigned char* text) {
  SInt32 size = text[0] + 1;
  // The length byte counts too: 4 characters make 5 bytes, so text[5] is zeroed and 6 go out,
  // while 3 characters make 4 and need no padding.
  if ((text[0] & 1) == 0) {
    text[text[0] + 1] = 0;
    ++size;
  }
  rec_token_header(token, static_cast<SInt32>(text[0]) + 8);
  token_put(text, size, 0);
}
