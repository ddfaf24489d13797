# What the two scripts of these tests share: each case told as passed, or as failed with its problems and
# what the check or the build said; and, at the end, the run failed when any case did.

# report_case(<case> <what was said> [<problem>...]): the case passed when no problem is given.
function(report_case case said)
  if(ARGN)
    list(JOIN ARGN "; " problems)
    message(NOTICE "FAILED ${case}: ${problems}\n--- what was said:\n${said}---")
    set_property(GLOBAL APPEND PROPERTY failed_cases ${case})
  else()
    message(STATUS "passed ${case}")
  endif()
endfunction()

# end_cases(): fails the run, naming the cases that failed.
function(end_cases)
  get_property(failed GLOBAL PROPERTY failed_cases)
  if(failed)
    message(FATAL_ERROR "failed: ${failed}")
  endif()
endfunction()
