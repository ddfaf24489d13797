#include "quillset_main.h"

// The program that the user starts: it hands its arguments to the application and returns its exit code.
int main(int argc, char** argv) {
    return quillsetMain(argc, argv);
}
