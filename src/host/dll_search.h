#pragma once

// Where the program looks for a DLL that it loads once it runs (Qt's plug-ins and what they need): only in
// its own folder and in Windows' System32, never in the current folder or along the PATH, where a DLL of a
// common name left by someone else would be loaded in its place. Answers whether Windows took the rule.
bool restrictDllSearch();
