/*
 * Asks the C runtime whether stderr's descriptor is a character device.
 */
#include "terminal.h"

#include <io.h>
#include <stdio.h>

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}
