// Broadcasting of changes to other documents: suspended around compound edits. Nothing listens on this
// platform; the flag is kept so that callers nest as intended.
#pragma once

extern bool broadcasting_suspended;

// Suspends broadcasting; the previous state, for temp_resume_broadcasting.
bool temp_suspend_broadcasting();
void temp_resume_broadcasting(bool previous);
