# Installs the build into a scratch prefix, then builds and runs a program against it with find_package.
# Run with: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... [-DWITH_MPI=ON] -P InstallConsumerTest.cmake
# With WITH_MPI, the MPI example is built against Ovelo::ovelo_mpi too and run as one process.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(installed include/ovelo/ovelo.h include/ovelo/engine/actions.h)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "missing after install: ${installed}")
  endif()
endforeach()
# A consumer's include path holds the include folder only: nothing generic such as report/output.h.
file(GLOB_RECURSE targets_file "${prefix}/*/OveloTargets.cmake")
file(READ "${targets_file}" targets)
string(REGEX MATCH "INTERFACE_INCLUDE_DIRECTORIES \"[^\"]*\"" include_dirs "${targets}")
if(NOT include_dirs STREQUAL "INTERFACE_INCLUDE_DIRECTORIES \"\${_IMPORT_PREFIX}/include\"")
  message(FATAL_ERROR "the installed target puts more than the include folder on the path: ${include_dirs}")
endif()
run_step("configure" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/cmake/consumer" -B "${WORK_DIR}/build"
         "-DCMAKE_PREFIX_PATH=${prefix}" "-DOVELO_PROGRAM_SOURCE=${SOURCE_DIR}/examples/bitstring.cpp")
run_step("build" ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run_step("run" "${WORK_DIR}/build/consumer")
if(NOT step_output MATCHES "best fitness [0-9]")
  message(FATAL_ERROR "unexpected output of the installed example:\n${step_output}")
endif()
message(STATUS "installed package works:\n${step_output}")

if(WITH_MPI)
  if(NOT EXISTS "${prefix}/include/ovelo/ovelo_mpi.h")
    message(FATAL_ERROR "missing after install: include/ovelo/ovelo_mpi.h")
  endif()
  run_step("configure (MPI)" ${CMAKE_COMMAND} -S "${SOURCE_DIR}/cmake/consumer" -B "${WORK_DIR}/build-mpi"
           "-DCMAKE_PREFIX_PATH=${prefix}" "-DOVELO_PROGRAM_SOURCE=${SOURCE_DIR}/examples/mpi_library.cpp"
           "-DOVELO_TARGET=Ovelo::ovelo_mpi")
  run_step("build (MPI)" ${CMAKE_COMMAND} --build "${WORK_DIR}/build-mpi")
  run_step("run (MPI)" "${WORK_DIR}/build-mpi/consumer")
  if(NOT step_output MATCHES "best fitness -[0-9]")
    message(FATAL_ERROR "unexpected output of the installed MPI example:\n${step_output}")
  endif()
  message(STATUS "installed MPI package works:\n${step_output}")
endif()
