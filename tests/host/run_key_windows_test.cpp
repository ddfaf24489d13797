// The program's place in the current user's Run key, run on Windows or under wine: written, read back as
// Windows will run it, and removed, under a value of the test's own so that the program's own is left alone.

#include "check.h"
#include "run_key.h"

#include <cstdio>

namespace {

const wchar_t* testValue = L"QuillsetRunKeyTest";

void theCommandQuotesThePathAndAsksForTheNotificationArea() {
    check(runCommand(L"C:\\Users\\Anita Rao\\AppData\\Local\\Programs\\Quillset\\thekovra_quillset.exe") ==
              L"\"C:\\Users\\Anita Rao\\AppData\\Local\\Programs\\Quillset\\thekovra_quillset.exe\" "
              L"--minimised",
          "the Run command is the quoted path and --minimised");
}

void theValueIsWrittenReadBackAndRemoved() {
    check(!removeRunValue(testValue), "removing a value that is not there is no failure");
    check(!readRunValue(testValue), "no value before it is written");
    const std::wstring command = runCommand(thisProgramPath());
    check(!writeRunValue(command, testValue), "the value is written");
    const std::optional<std::wstring> read = readRunValue(testValue);
    check(read && *read == command, "the value reads back as written");
    check(!writeRunValue(command, testValue), "writing it again replaces it");
    check(!removeRunValue(testValue), "the value is removed");
    check(!readRunValue(testValue), "no value after it is removed");
}

} // namespace

int wmain() {
    theCommandQuotesThePathAndAsksForTheNotificationArea();
    theValueIsWrittenReadBackAndRemoved();
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
