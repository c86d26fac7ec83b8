# Runs profile-cases on CASES in an empty folder WORK and compares its output
# with EXPECTED.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${DRIVER}
  INPUT_FILE ${CASES}
  OUTPUT_FILE ${WORK}/output.txt
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "profile-cases failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/output.txt ${EXPECTED}
  RESULT_VARIABLE differ)
if(differ)
  execute_process(COMMAND diff -u ${EXPECTED} ${WORK}/output.txt)
  message(FATAL_ERROR "profile-cases output differs from ${EXPECTED}")
endif()
