# Read by CTest when it starts (a TEST_INCLUDE_FILES entry written by orvanta_add_row_tests): one
# test per data row of a QtTest binary, and one per test function without rows. The rows come from
# the built binary itself (`-datatags`), so a row added to a table is a test without a word here.
# Expects ROW_BINARY, ROW_PREFIX, ROW_COMMAND (the wrapper up to the binary), ROW_TIMEOUT,
# ROW_LABELS and ROW_ENVIRONMENT.

# "API down two minutes and back" -> "api_down_two_minutes_and_back".
function(orvanta_row_slug text out)
  string(TOLOWER "${text}" text)
  string(REGEX REPLACE "[^a-z0-9]+" "_" text "${text}")
  string(REGEX REPLACE "^_|_$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(orvanta_add_rows_of binary prefix)
  get_filename_component(name "${binary}" NAME)
  if(NOT EXISTS "${binary}")
    add_test(${prefix}.NOT_BUILT ${prefix}.NOT_BUILT)
    return()
  endif()
  # Listing the rows runs no test; the leak check would only add noise to it.
  execute_process(COMMAND env ASAN_OPTIONS=detect_leaks=0 "${binary}" -datatags
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  string(REPLACE "\n" ";" lines "${listing}")
  set(found 0)
  foreach(line IN LISTS lines)
    # "<class> <function>" or "<class> <function> <row>"
    if(NOT line MATCHES "^[A-Za-z0-9_]+ ([A-Za-z0-9_]+)( (.+))?$")
      continue()
    endif()
    set(function "${CMAKE_MATCH_1}")
    set(row "${CMAKE_MATCH_3}")
    if(row STREQUAL "")
      # "aKilledPlayer" -> "a killed player"
      string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1 \\2" words "${function}")
      orvanta_row_slug("${words}" slug)
      set(selector "${function}")
    else()
      orvanta_row_slug("${row}" slug)
      set(selector "${function}:${row}")
    endif()
    set(test "${prefix}.${slug}")
    add_test(${test} ${ROW_COMMAND} "${binary}" "${selector}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${ROW_TIMEOUT} LABELS "${ROW_LABELS}"
                                            ENVIRONMENT "${ROW_ENVIRONMENT}")
    math(EXPR found "${found} + 1")
  endforeach()
  if(found EQUAL 0)
    # A binary that lists nothing would drop its tests without a trace: a test that cannot run
    # stands in their place and fails.
    message(WARNING "${name} -datatags listed no test (exit ${status}): ${errors}")
    add_test(${prefix}.NO_ROWS_LISTED ${prefix}.NO_ROWS_LISTED)
  endif()
endfunction()

orvanta_add_rows_of("${ROW_BINARY}" "${ROW_PREFIX}")
