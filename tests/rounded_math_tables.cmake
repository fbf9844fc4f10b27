# Writes the quick tries' tables anew with scripts/rounded_math_tables and fails unless they are
# engine/rounded_math_tables.h byte for byte.
execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/rounded_math_tables ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scripts/rounded_math_tables failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${SOURCE}/engine/rounded_math_tables.h
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "engine/rounded_math_tables.h is not what scripts/rounded_math_tables writes")
endif()
