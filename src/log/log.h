// The uninstall log: reader, text table, action list, sorted string sets, ordering and fields.
#pragma once
#include <windows.h>
#include "../common/common.h"

enum {
    MAX_ACTIONS = 19999,        // actions kept; the block has room for one more
    ACTION_BLOCK = 20000,
    MAX_TEXTS = 1000,           // StringTable slots
    TEXT_BUFFER = 512,          // GetLogString's result, terminating zero included
    SET_CAPACITY = 20000,       // strings in RecordSet, and in ProcessedFiles' first block
    STRING_POOL_SIZE = 200000,  // bytes of StringPool's first block, and the least of every further one
    KEY_FIELD_MAX = 63,         // characters of a key field
    NO_TEXT_SLOT = 65535,
    KEY_IGNORED = 65535,
    FIRST_ACTION_KEY = 1001,
    AUTO_KEY_LETTERS = 9,       // B C D E J K M P U draw automatic keys
    SORT_STACK = 30,            // pending ranges of SortActions
    CAPTION_WORK = 1024         // text 48, a space and the product name before the cut to TEXT_FIELD
};

// The log's texts that the program shows, by id.
enum {
    TEXT_PRODUCT = 10,          // the product name: the title's second half, the confirmation's argument
    TEXT_DONE_BUTTON = 13,      // the button that ends the uninstall when nothing is left over
    TEXT_COPY_FAILED = 36,      // the uninstaller cannot copy itself: its path, the copy's path
    TEXT_FILES_STEP = 42,       // progress line before the files (first of two)
    TEXT_CONFIRM = 43,          // the first stage's Yes/No question: the product name
    TEXT_DELETE_BUTTON = 44,    // deletes the selected leftover file
    TEXT_DELETE_ALL_BUTTON = 45, // deletes every leftover file
    TEXT_CLOSE_BUTTON = 46,     // closes the leftover list
    TEXT_TITLE = 48,            // the title's first half
    TEXT_START_FAILED = 49,     // the second stage cannot be started: its command line
    TEXT_MAIN_DONE = 50,        // progress line after the main phase
    TEXT_ASK_DELETE = 51,       // before a P record of mode 1 removes a file: its path
    TEXT_ASK_RETRY = 52,        // a leftover file cannot be deleted, Yes retries: its path
    TEXT_LEFTOVER_LIST = 53,    // above the leftover list
    TEXT_REGISTRY_STEP = 54,    // progress line before the registry
    TEXT_INI_STEP = 55,         // progress line before the INI entries
    TEXT_FILES_STEP_MORE = 58,  // progress line before the files (second of two)
    TEXT_BASIC_CHECKS = 81      // progress line before the first stage's checks
};

struct ActionEntry {
    int key;            // place in the run
    char* record;       // LogRecord: the letter, then the fields
};

struct ActionListType {
    ActionEntry* entries;
    int count;
};

struct StringTableType {
    char** texts;                   // block of MAX_TEXTS pointers into g_logBuffer
    int count;
    unsigned short ids[MAX_TEXTS];
};

// Copies of paths and sort keys, appended one after another. A text that does not fit the newest
// block goes to a further one; blocks never move, since the sets point into them.
struct StringPoolType {
    char* block;        // the first block, STRING_POOL_SIZE bytes
    char* next;         // first free byte of the newest block
    char* end;          // end of the newest block
    char* further;      // newest further block; each begins with a pointer to the one before it
};

// Strings are compared by their sort keys (LCMapStringA with LCMAP_SORTKEY | NORM_IGNORECASE),
// byte by byte, which orders and equates them exactly as CompareStringA with NORM_IGNORECASE does;
// a string whose key cannot be made is compared with CompareStringA itself.
struct SortedStringSet {
    char** items;       // ascending, no two equal ignoring case
    int count;
    int pos;            // result of the last search
    unsigned int span;  // search working state
    int capacity;       // slots of items and keys
    int grows;          // 1: a full set moves to blocks twice as large; 0: it takes nothing more
    char** keys;        // sort key of the item in the same slot, or null where none could be made
    StringPoolType* keyPool; // where the keys are kept; null: no keys, every comparison by CompareStringA
    const char* searchKey;   // key of the string being searched, at keyPool's free end, or null
    int searchKeyLength;     // its bytes, terminating zero included
};

extern char* g_logBuffer;           // the log text, rewritten in place; everything points into it
extern ActionListType ActionList;   // actions sorted by key
extern StringTableType StringTable; // texts by id
extern SortedStringSet RecordSet;   // every non-A record seen, to drop repeats
extern SortedStringSet ProcessedFiles; // every file path already handled
extern StringPoolType StringPool;   // copies of ProcessedFiles' paths
extern StringPoolType PathKeys;     // sort keys of ProcessedFiles' paths
extern StringPoolType RecordKeys;   // sort keys of RecordSet's records
extern int g_autoKeyCounters[AUTO_KEY_LETTERS]; // automatic-key counters of B C D E J K M P U
extern const char AUTO_KEY_LETTER[AUTO_KEY_LETTERS]; // the letters, in the order of g_autoKeyCounters
extern const int AUTO_KEY_BASE[AUTO_KEY_LETTERS];    // the first automatic key of each is one step from it
extern const int AUTO_KEY_STEP[AUTO_KEY_LETTERS];    // the direction each counts in
// What the reader made of one record line: where it starts, its LogRecord, its key, the letter's
// automatic-key counter after it (0 when it drew none), and 1 when RecordSet took it as new.
typedef void (*RecordWatcher)(const char* line, const char* record, int key, int drawn, int isNew);
extern char g_productName[];        // text 10, cut to TEXT_FIELD at a character boundary
extern RecordWatcher g_recordWatcher; // null in the program; the authoring tool watches the reading

// Reader
void ReadUninstallLog(const char* path); // a log that cannot be read whole ends the run with a box
int ParseRecordKey(char** line);
unsigned short FindTextId(int id);
const char* GetLogString(int id);
void BuildTitles(void); // g_productName and g_caption from texts 10 and 48
void ResetLogState(void);
// RecordSet, ProcessedFiles and StringPool, empty, as the reading and the run need them. RecordSet
// keeps its SET_CAPACITY; ProcessedFiles and StringPool grow for as long as memory lasts.
void AllocateRunTables(void);
// Every block of a run: the sets, the pool, the log text, the action list and the text table.
void ReleaseRunTables(void);
// Next record line of a log block whose extra zero byte is at end: turns line ends into zeros,
// skips every line that is not a record line (and lines holding a zero byte), and returns 0
// once the walk is over (a last line without a line end is not read).
char* NextRecordLine(char** position, char* end);

// Sorted string set
int SetLocate(SortedStringSet* set, const char* s);
int SetInsert(SortedStringSet* set, const char* s);
int MarkProcessed(const char* path); // a block that cannot be had ends the run (AllocBlock)
void AllocatePool(StringPoolType* pool);  // the first block, empty
void ReleasePool(StringPoolType* pool);   // every block
// The items and keys blocks of a set with this capacity, empty; keyPool may be null.
void AllocateSet(SortedStringSet* set, int capacity, int grows, StringPoolType* keyPool);
void ReleaseSet(SortedStringSet* set);
void MoveBytes(void* destination, const void* source, DWORD n);

// Ordering
typedef int (*CompareFunction)(const void* a, const void* b);
// Returns the most pending ranges it held at once (at most SORT_STACK), which shows how deep it went.
int SortActions(void* base, int count, unsigned short size, CompareFunction compare);
int CompareKeys(const void* a, const void* b);
void SwapBytes(void* a, void* b, unsigned int n);

// Fields. GetField returns 0 and an empty destination when the field does not fit.
int GetField(char* destination, int destinationSize, const char* text, int n);
int ParseInt(const char* text);
void Unquote(char* text);
void ExpandLineBreaks(char* text);

// Registry roots and views as J and K records name them; the program and the authoring tool share them.
enum {
    REGISTRY_ROOTS = 4,         // J roots 0 to 3: HKEY_CLASSES_ROOT, _CURRENT_USER, _LOCAL_MACHINE, _USERS
    REGISTRY_VIEW_64 = 64,      // added to a root number: the same root in the 64-bit view
    NO_REGISTRY_ROOT = -1,
    SHARED_VIEW_FIELD = 8       // a K record's view field, terminating zero included
};
extern const char UNINSTALL_KEY_PREFIX[]; // the Add/Remove Programs key below HKEY_LOCAL_MACHINE
// A J record's root field: 0 to 3, 64 to 67, or NO_REGISTRY_ROOT.
int RegistryRootNumber(const char* field);
// A K record's fields (after the letter): 1 when the second field asks for the 64-bit view's count.
int SharedCountIn64BitView(const char* record);
// True for a key path that names no key below its root: empty, or nothing but backslashes.
int RegistryNamesNoKey(const char* keyPath);
// The Add/Remove Programs key a record (letter, then fields) makes the first stage delete, and
// whether in the 64-bit view; 0 (and an empty keyPath where it was touched) when the record names none.
int UninstallKeyOf(const char* record, char* keyPath, int keyPathSize, int* view64);
