// The built-in texts and the active table that every text lookup reads.
#include "ui/messages.h"

#include "ui/message_table.h"

namespace {

const char* const kBuiltInTexts[kMessageCount + 1] = {
#define KX_MESSAGE(name, text) text,
#include "ui/message_list.h"
#undef KX_MESSAGE
    nullptr,
};

}  // namespace

const char* gActiveMessages[kMessageCount + 1];

void setActiveMessages(const char* const* table) {
  for (int id = 0; id <= kMessageCount; ++id) gActiveMessages[id] = table[id];
}

const char* const* builtInMessages() { return kBuiltInTexts; }

void resetMessageTable() { setActiveMessages(kBuiltInTexts); }

const char* messageText(int id) {
  if (id < 0 || id >= kMessageCount) return "";
  // Lookups before the first reset still get the built-in texts.
  const char* text = gActiveMessages[id];
  return text != nullptr ? text : kBuiltInTexts[id];
}

const char* defaultMessageText(int id) {
  if (id < 0 || id >= kMessageCount) return "";
  return kBuiltInTexts[id];
}
