#include "host/dll_search.h"

#include <windows.h>

bool restrictDllSearch() {
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}
