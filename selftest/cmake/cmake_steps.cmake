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

# The strings of the JSON array at `path...` of `document`, one per line.
function(json_strings out document)
  string(JSON length LENGTH "${document}" ${ARGN})
  set(lines "")
  math(EXPR last "${length} - 1")
  foreach(index RANGE ${last})
    string(JSON item GET "${document}" ${ARGN} ${index})
    string(APPEND lines "${item}\n")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The property `name` of the test at `index` in `registered`, what
# `ctest --show-only=json-v1` printed: a list one item per line, any other
# value as it is, and empty when the test does not have the property.
function(test_property out registered index name)
  set(value "")
  string(JSON count LENGTH "${registered}" tests ${index} properties)
  math(EXPR last "${count} - 1")
  foreach(property RANGE ${last})
    string(JSON property_name GET "${registered}" tests ${index} properties ${property} name)
    if(property_name STREQUAL name)
      string(JSON type TYPE "${registered}" tests ${index} properties ${property} value)
      if(type STREQUAL "ARRAY")
        json_strings(value "${registered}" tests ${index} properties ${property} value)
      else()
        string(JSON value GET "${registered}" tests ${index} properties ${property} value)
      endif()
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
