#pragma once

// Whether standard error is a terminal, where a line can be redrawn in place.
[[nodiscard]] bool standardErrorIsTerminal();
