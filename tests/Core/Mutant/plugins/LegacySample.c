/* A legacy plug-in (".iwx", plain C99 against sdk/PexLegacy.h): it reaches
 * the host through the function table it is handed. Built in several
 * forms by definitions:
 *
 *   LEGACY_ITEMS    registers a button and a menu command (kinds 3) and a
 *                   tool (kinds 4); kinds 36 must answer null. The menu
 *                   command appends "menu <refCon>" to the marker file; the
 *                   button's icon message (7) answers 0. At interrogation
 *                   it checks that the entry it overwrote came back, that
 *                   message 4 on the tool answers false without touching
 *                   the buffer, and that no item the walk answers has kind 0.
 *   LEGACY_REFUSE   IWXInitialize answers 0.
 *   LEGACY_DEBUGGER exports MagicMutantDebugger.
 *
 * Every step appends a line "<name> <what>" to the file IW_LEGACY_MARKER
 * names. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Core/Mutant/sdk/PexLegacy.h"

#define EXPORT __attribute__((visibility("default")))
#define MAYBE_UNUSED __attribute__((unused))

static IwxHostTable* gTable;
static IwxHostTable gSaved MAYBE_UNUSED;

static void Note(const char* what, long value) {
    const char* path = getenv("IW_LEGACY_MARKER");
    FILE* f;
    if (!path || !*path || !(f = fopen(path, "a")))
        return;
    if (value == -1)
        fprintf(f, "%s %s\n", PLUGIN_NAME, what);
    else
        fprintf(f, "%s %s %ld\n", PLUGIN_NAME, what, value);
    fclose(f);
}

typedef intptr_t (*Entry3)(intptr_t, intptr_t, intptr_t);
typedef intptr_t (*Entry2)(intptr_t, intptr_t);

MAYBE_UNUSED static intptr_t Call3(int n, intptr_t a, intptr_t b, intptr_t c) {
    return ((Entry3)(void*)gTable->entry[n])(a, b, c);
}
MAYBE_UNUSED static intptr_t Call2(int n, intptr_t a, intptr_t b) {
    return ((Entry2)(void*)gTable->entry[n])(a, b);
}
typedef intptr_t (*Entry1)(intptr_t);
MAYBE_UNUSED static intptr_t Call1(int n, intptr_t a) {
    return ((Entry1)(void*)gTable->entry[n])(a);
}
EXPORT void IWXTerminate(IwxLibrary* library);

MAYBE_UNUSED static intptr_t Procedure(intptr_t message, intptr_t argument, intptr_t refCon) {
    char* text = (char*)argument;
    switch (message) {
        case 1:
        case 2:
            Note("menu", (long)refCon);
            return 1;
        case 3:
            strcpy(text, "Legacy Sample");
            return 1;
        case 4:
            strcpy(text, refCon == 77 ? "Legacy Command" : "Legacy Tool Menu");
            return 1;
        case 5:
        case 6:
            Note("button", (long)refCon);
            return 1;
        case 7:
            /* An icon the item does not have. */
            return 0;
        case 8:
            strcpy(text, "Legacy Button");
            return 1;
        case 15:
            /* A name of the whole buffer, without its terminator. */
            memset(text, 'T', IWX_TEXT_BUFFER);
            return 1;
        case 30:
        case 31:
        case 32:
            return 0;
        default:
            return 0;
    }
}

#ifdef LEGACY_DEBUGGER
EXPORT intptr_t MagicMutantDebugger(intptr_t value) {
    return value;
}
#endif

EXPORT intptr_t IWXInitialize(IwxLibrary* library, IwxHostTable* table) {
    (void)library;
    gTable = table;
    Note("init", (long)table->version * 100 + table->revision);
#ifdef LEGACY_REFUSE
    return 0;
#else
#ifdef LEGACY_ITEMS
    {
        intptr_t none = Call3(IWX_REGISTER_ITEMS, 36, (intptr_t)Procedure, 1);
        intptr_t last = Call3(IWX_REGISTER_ITEMS, 3, (intptr_t)Procedure, 77);
        intptr_t tool = Call3(IWX_REGISTER_ITEMS, 4, (intptr_t)Procedure, 78);
        Note("kinds36", none != 0);
        Note("kinds3", last != 0);
        Note("kinds4", tool != 0);
        /* The library's own copy of an entry, overwritten: the host gives it
         * back before its next call in. */
        gSaved = *table;
        table->entry[IWX_NO_OPERATION] = 0;
    }
#endif
    return 1;
#endif
}

EXPORT void IWXInterrogate(IwxLibrary* library) {
    (void)library;
    Note("interrogate", -1);
#ifdef LEGACY_ITEMS
    {
        /* The library services: its own export, its place in the list, a
         * private block, its module. */
        intptr_t n0, found = 0, lib;
        unsigned char* block;
        int zeroed = 1;
        Note("entrypoint", Call3(IWX_GET_ENTRY_POINT, (intptr_t)library, (intptr_t) "IWXTerminate", 0) ==
                               (intptr_t)(void*)IWXTerminate);
        for (n0 = 0; (lib = Call1(IWX_NTH_LIBRARY, n0)) != 0; ++n0)
            found |= lib == (intptr_t)library;
        Note("nth", found);
        block = (unsigned char*)Call2(IWX_REALLOC_PRIVATE, (intptr_t)library, 32);
        for (int i = 0; block && i < 32; ++i)
            zeroed &= block[i] == 0;
        Note("private", block != 0 && zeroed);
        Note("module", Call1(IWX_GET_MODULE, (intptr_t)library) != 0);
    }
    {
        int32_t kinds = -1, n;
        intptr_t entry;
        char buffer[IWX_TEXT_BUFFER];
        int zeroKinds = 0, tools = 0, untouched = 1;
        Note("restored", gTable->entry[IWX_NO_OPERATION] == gSaved.entry[IWX_NO_OPERATION] &&
                             gTable->entry[IWX_NO_OPERATION] != 0);
        for (n = 0; (entry = Call2(IWX_NTH_ITEM, n, (intptr_t)&kinds)) != 0; ++n) {
            if (kinds == 0)
                zeroKinds = 1;
            if (kinds == IWX_KIND_TOOL) {
                ++tools;
                memset(buffer, 'x', sizeof buffer);
                Note("send4", (long)Call3(IWX_SEND_ITEM_MESSAGE, entry, 4, (intptr_t)buffer));
                for (int i = 0; i < (int)sizeof buffer; ++i)
                    untouched &= buffer[i] == 'x';
                Note("untouched", untouched);
                Note("send15", (long)Call3(IWX_SEND_ITEM_MESSAGE, entry, 15, (intptr_t)buffer));
                Note("toolname", (long)strlen(buffer));
            }
        }
        Note("items", n);
        Note("zerokinds", zeroKinds);
        Note("tools", tools);
    }
#endif
}

EXPORT void IWXTerminate(IwxLibrary* library) {
    (void)library;
    Note("terminate", -1);
}
