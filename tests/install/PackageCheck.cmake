# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -DCPACK=<cpack> -P PackageCheck.cmake
# Makes the Debian package of the build, checks that it depends on the libraries and the
# font the program needs, unpacks it into WORK_DIR/root (dpkg -x: nothing is installed
# on the machine) and checks the unpacked program there.
include(${CMAKE_CURRENT_LIST_DIR}/Installed.cmake)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb ${WORK_DIR}/package/tapline_*.deb)
if(NOT rc EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack made no package (${rc}):\n${out}")
endif()

execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends RESULT_VARIABLE rc)
foreach(package libsdl2-2.0-0 libbullet libfreetype6 libzip4 libsndfile1 libopengl0 libgl1 libegl1 fonts-wqy-microhei)
  string(FIND "${depends}" "${package}" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the package does not depend on ${package}: ${depends}")
  endif()
endforeach()

execute_process(COMMAND dpkg -x ${deb} ${WORK_DIR}/root RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg -x ${deb} failed (${rc})")
endif()
check_installed(${WORK_DIR}/root/usr ${WORK_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
