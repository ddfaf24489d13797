#pragma once

// Sets the process's allocator up for a program that holds a month of a company's books at a time. On
// glibc, a block of 1 MiB or more (a reply from Tally, the text of its document) is mapped on its own and
// goes back to the system once freed. Left to itself glibc raises that threshold past the largest block
// freed so far, so every later month's reply is carved from a heap that never shrinks, and a year's run
// holds twice the memory it uses. Windows' heap hands blocks of that size back by itself. Called first
// thing in main, before any thread starts.
void setUpAllocator();
