// Script recording and broadcasting: the engine announces user actions as tokens; nothing records them
// on this platform, so records handed over are discarded.
#pragma once

#include "engine/foundation/types.h"

// Set while broadcasting is held off.
extern bool broadcasting_suspended;

// Holds broadcasting off; answers the earlier state, for temp_resume_broadcasting.
bool temp_suspend_broadcasting();
void temp_resume_broadcasting(bool suspended);

// Hands a record of `length` bytes and the given kind (6 token header, 1 parameter value, 0 string) to
// the recorder.
void token_put(const void* bytes, SInt32 length, SInt16 kind);
void token_put_inner(const void* bytes, SInt32 length, SInt16 kind);

// The 8-byte header of a recorded token: the token, 0, the record's length.
struct token_record {
  SInt16 token;
  SInt16 zero;
  SInt32 length;
};

// Records the header of a token whose whole record, parameters included, is `length` bytes; the
// parameters follow with token_put.
void rec_token_header(SInt16 token, SInt32 length);
// Records a bare token.
void rec_token(SInt16 token);
// Records a change of a numbered short parameter.
void rec_short_parameter_change(SInt16 parameter, SInt16 value);
// Records a token with a Pascal-string argument. A string of even length gets a 0 byte after its last
// character, in the caller's buffer, so that the recorded bytes have an even count: the buffer must have
// room for it.
void rec_pascal_string(SInt16 token, unsigned char* text);
