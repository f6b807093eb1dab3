# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -P InstallCheck.cmake
# `cmake --install` into WORK_DIR/prefix, then the installed program is checked there.
include(${CMAKE_CURRENT_LIST_DIR}/Installed.cmake)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
check_installed(${WORK_DIR}/prefix ${WORK_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
