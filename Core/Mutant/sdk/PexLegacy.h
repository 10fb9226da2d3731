/* Legacy plug-ins: shared libraries named "*.iwx" that export plain C entry
 * points and reach the host through a table of function pointers.
 *
 * Exports looked up by name:
 *   intptr_t IWXInitialize(IwxLibrary* library, IwxHostTable* table);
 *       required; nonzero accepts. Items are registered from here through
 *       entry IWX_REGISTER_ITEMS.
 *   void IWXInterrogate(IwxLibrary* library);  optional, once after registration
 *   void IWXTerminate(IwxLibrary* library);    optional, at shut-down
 *   intptr_t MagicMutantDebugger(intptr_t value);  optional debugging hook
 *
 * Every entry of the table takes and answers pointer-sized values
 * (intptr_t): a 32-bit answer of the operation an entry forwards to is
 * widened with its sign (unsigned ones without). The table is the host's:
 * a library may overwrite its entries, which the host fills again before
 * each call into a library. An item procedure is called as
 * procedure(message, argument, reference value). */
#ifndef IW_PEX_LEGACY_H
#define IW_PEX_LEGACY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IWX_TABLE_VERSION 13
#define IWX_TABLE_REVISION 6
#define IWX_TABLE_ENTRIES 437

typedef struct IwxLibrary IwxLibrary; /* the host's record of one library */
typedef void (*IwxEntry)(void); /* called through a pointer of its own signature */

/* Two 32-bit header words, then (8-byte aligned) the entries' addresses. */
typedef struct IwxHostTable {
    int32_t version;  /* IWX_TABLE_VERSION */
    int32_t revision; /* IWX_TABLE_REVISION */
    IwxEntry entry[IWX_TABLE_ENTRIES];
} IwxHostTable;

typedef intptr_t (*IwxItemProc)(intptr_t message, intptr_t argument, intptr_t refCon);
typedef intptr_t (*IwxInitializeProc)(IwxLibrary* library, IwxHostTable* table);
typedef void (*IwxLibraryProc)(IwxLibrary* library);
typedef intptr_t (*IwxDebuggerProc)(intptr_t value);

/* Kind bits of a legacy item. */
#define IWX_KIND_MENU 1
#define IWX_KIND_BUTTON 2
#define IWX_KIND_TOOL 4
#define IWX_KIND_READER 8
#define IWX_KIND_WRITER 16
#define IWX_KIND_MONITOR 32

/* Item messages: 1, 2 menu command (repeat 0, 1); 3 category, 4 menu text;
 * 5, 6 button command; 7 button icon; 8 button name; 9-13 tool slots 3-7,
 * 14 tool slot 8, 15 tool name, 16 tool icon; 17-20 reader slots 3-6, 21
 * slot 8, 22 slot 7; 23 writer can-write, 24-26 writer slots 4-6, 27 slot 8,
 * 28 slot 7; 29 monitor key; 30, 31, 32 help text of a menu command,
 * button, tool. Text messages fill a buffer of IWX_TEXT_BUFFER bytes and
 * answer nonzero (0: no text). */
#define IWX_TEXT_BUFFER 260

/* The table's own entries (every other entry forwards to a host interface
 * slot with its arguments unchanged). */
#define IWX_GET_ENTRY_POINT 0   /* (library, name, ignored) -> address or 0 */
#define IWX_NTH_LIBRARY 1       /* (n) -> library, the newest first */
#define IWX_REALLOC_PRIVATE 2   /* (library, size) -> a new zeroed block or 0 */
#define IWX_GET_MODULE 3        /* (library) -> module handle */
#define IWX_NO_OPERATION 4      /* () */
#define IWX_GET_IND_STRING 5    /* (library, name, index, buffer) */
#define IWX_LOAD_CURSOR 6       /* (library, name) */
#define IWX_REGISTER_ITEMS 7    /* (kinds, procedure, refCon) -> the last entry made or 0 */
#define IWX_NTH_ITEM 8          /* (n, int32_t* kinds) -> entry or 0 */
#define IWX_SEND_ITEM_MESSAGE 9 /* (entry, message, argument) -> 1 or 0 */
#define IWX_ADD_NOTIFIER 10     /* (entry, key name) */
#define IWX_REMOVE_NOTIFIER 11  /* (entry, key name) */
#define IWX_TOOL_SET_CURSOR 12  /* (entry, cursor) */
#define IWX_SET_ACTIVE_TOOL 14  /* (entry) */
#define IWX_REGISTER_GADGET 251 /* (name, procedure) */
#define IWX_SET_ITEM_PROC 273   /* (dialog item, procedure) */
#define IWX_CLEAR_ITEM_PROC 274 /* (dialog item, procedure) */

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(IwxHostTable) == 8 + IWX_TABLE_ENTRIES * sizeof(void*));
#endif

#endif /* IW_PEX_LEGACY_H */
