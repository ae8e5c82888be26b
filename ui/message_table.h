// The message table's own state, shared by the table and the language file.
#pragma once

#include "ui/messages.h"

// The pointers every lookup reads (every text and a closing null).
extern const char* gActiveMessages[kMessageCount + 1];
void setActiveMessages(const char* const* table);
// The built-in table: every text and a closing null.
const char* const* builtInMessages();
