# Compiles PATTERNS with COMPILER for LANGUAGE and fails unless the result
# equals the shipped dictionary SHIPPED byte for byte.
execute_process(COMMAND ${COMPILER} ${LANGUAGE} ${PATTERNS} -o ${OUT}
  RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hypcompile failed on ${PATTERNS}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SHIPPED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${SHIPPED} is not what hypcompile makes of ${PATTERNS}: recompile it")
endif()
