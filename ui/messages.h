// The message table: 320 translatable texts by message id, built-in English
// by default and replaceable entry by entry by a language file (a file that
// lacks an id keeps its English text).
#pragma once

// Every message id by name, in the list's order: kMsgNetConfig is 0.
enum : int {
#define KX_MESSAGE(name, text) kMsg##name,
#include "ui/message_list.h"
#undef KX_MESSAGE
  kMsgCountOfList
};
constexpr int kMessageCount = kMsgCountOfList;
static_assert(kMessageCount == 320, "a language file numbers its texts by these ids");
// The MISC command names follow "MISC" in order.
constexpr int kMsgFirstMiscCommand = kMsgPS2Disc;

// The active table's text for a message id; "" for an id outside the table.
const char* messageText(int id);
// The built-in text of a message id, whatever language is loaded.
const char* defaultMessageText(int id);

// Active table := the built-in texts.
void resetMessageTable();

// Language-file result codes.
constexpr int kLangNoFile = -1;
constexpr int kLangOpenFailed = -2;
constexpr int kLangEmpty = -3;
constexpr int kLangNoMemory = -4;
constexpr int kLangReadFailed = -5;
constexpr int kLangParseFailed = -6;
constexpr int kLangNoTextMemory = -7;

// Rebuilds the active table from the built-in texts and the settings'
// LANG_FILE, reports a faulty file with the confirmation dialog, and re-words
// the MISC command paths and the launch paths that name them. Answers 0 when a
// language file was applied, else its result code.
int applyLanguageFile();

// Shows the report of a faulty language file and waits for an answer, which
// is ignored. The confirmation dialog by default; tests put a recorder here.
using LanguageReportFn = int (*)(const char* text);
extern LanguageReportFn gLanguageReport;

// Parses the next entry of a NUL-terminated language text. Answers the text's
// length (0 or more), -1 at the end of the text, or a parse error -2 to -18;
// `cursor` moves past the entry (or to where parsing stopped), `indexText`
// receives the first digit of the message id and `text` the first text byte.
int parseLanguageEntry(const char** cursor, const char** indexText, const char** text);
