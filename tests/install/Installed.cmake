# check_installed(PREFIX WORK_DIR): the tapline installed under PREFIX, run from a folder
# of WORK_DIR outside the source and build trees, wins the bundled level headless with
# its tap list, and `tapline docs` finds the installed docs folder, not the source tree's.
function(check_installed prefix work)
  set(program ${prefix}/bin/tapline)
  set(content ${prefix}/share/tapline/content)
  foreach(f ${program} ${content}/project.json ${content}/levels/first/level.json
      ${content}/levels/first/music.ogg ${prefix}/share/doc/tapline/scene-format.md)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "the install lacks ${f}")
    endif()
  endforeach()
  if(EXISTS ${prefix}/bin/tapline-source-tree)
    message(FATAL_ERROR "the build tree's source tree file was installed")
  endif()

  set(elsewhere ${work}/elsewhere)
  file(MAKE_DIRECTORY ${elsewhere})
  # The player's best results go to the scratch folder, not to the home folder.
  set(env ${CMAKE_COMMAND} -E env TAPLINE_DATA_DIR=${work}/data SDL_AUDIODRIVER=dummy)

  execute_process(COMMAND ${env} ${program} run --headless ${content}/levels/first/level.json
      --taps ${content}/levels/first/taps.txt --json
    WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "\"won\":true,\"dead\":false,\"percentage\":100")
    message(FATAL_ERROR "the installed program did not win the bundled level (${rc}):\n${out}\n${err}")
  endif()

  execute_process(COMMAND ${env} ${program} docs
    WORKING_DIRECTORY ${elsewhere} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REAL_PATH ${prefix} real_prefix)
  string(FIND "${out}" "wrote ${real_prefix}/share/doc/tapline/components.md" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the installed program did not write its own docs folder (${rc}):\n${out}\n${err}")
  endif()
endfunction()
