#include "run_key.h"

std::wstring runCommand(const std::wstring& programPath) {
    return L"\"" + programPath + L"\" " + minimisedFlag;
}
