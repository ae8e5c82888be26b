// The message table: 309 translatable texts by message id, built-in English
// by default and replaceable entry by entry by a language file (a file that
// lacks an id keeps its English text).
#pragma once

constexpr int kMessageCount = 309;

// Message ids the message table itself relies on.
constexpr int kMsgMisc = 14;               // "MISC": the command prefix
constexpr int kMsgFirstMiscCommand = 15;   // "PS2Disc"; the 14 commands follow in order
constexpr int kMsgOk = 55;                 // "OK"
// Reasons shown after a failure message ("Paste Failed: no room on the device").
constexpr int kMsgNoRoom = 299;
constexpr int kMsgReadOnly = 300;
constexpr int kMsgDamagedSource = 301;
constexpr int kMsgNameNotAllowed = 302;
constexpr int kMsgSaveNotKept = 303;
constexpr int kMsgLargerThanCard = 304;
constexpr int kMsgPs1CardsOnly = 305;
constexpr int kMsgDamagedDestination = 306;
constexpr int kMsgIsDamaged = 307;
// After a size: "668.0MB needed, 313.0MB free".
constexpr int kMsgNeeded = 308;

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
