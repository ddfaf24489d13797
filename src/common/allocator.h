#pragma once

// Sets the process's allocator up for a program that holds a month of a company's books at a time. On
// glibc, a block of 1 MiB or more (a reply from Tally, the text of its document) is mapped on its own and
// goes back to the system once freed. Left to itself glibc raises that threshold past the largest block
// freed so far, so every later month's reply is carved from a heap that never shrinks, and a year's run
// holds twice the memory it uses. Windows' heap hands blocks of that size back by itself. Called first
// thing in main, before any thread starts.
void setUpAllocator();

// Hands back to the system the memory that the allocator still keeps after a large piece of work freed it.
// glibc keeps what a thread frees in that thread's own arena: a month's document parsed on one worker of
// the pool stays in that worker's arena after it is freed, and the next month, parsed on another worker
// when the machine is busy, takes as much again from another arena, so that a run holds every month's
// document at once. Called on the thread that did the work, once its big data is gone.
void releaseFreedMemory();
