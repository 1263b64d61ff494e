# Running commands from the CMake test scripts (cmake -P), included by each.

# Runs a command; `status_out` gets its exit status and `output_out`
# everything it printed, standard output then standard error.
function(run_command status_out output_out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  set(${status_out} "${status}" PARENT_SCOPE)
  set(${output_out} "${output}${errors}" PARENT_SCOPE)
endfunction()

# Runs a command that must succeed; a failure ends the test with the command
# and everything it printed. `out` gets its standard output alone, so that
# what a step prints for a reader (pkg-config's flags, ctest's JSON) is not
# mixed with warnings.
function(run_step out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nended with ${status}:\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()
