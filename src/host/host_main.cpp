#include "host/host_process.h"
#include "ui/quillset_main.h"

// The program that the user starts: the process around the application, then the application itself.
int main(int argc, char** argv) {
    HostProcess process(argc, argv);
    return quillsetMain(process.argc(), process.argv(), process.hooks());
}
