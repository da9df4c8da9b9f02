# packaging/split_debug.cmake
# Run by the build (cmake -P) after the program is linked: the installed
# program is a stripped copy, and its debug information, which the stack
# report of a failure reads for routine names and lines, goes to
# lib/debug/.build-id/XX/YYYY.debug, where the report looks for it by the
# program's build id. The build tree's program keeps its debug information.
# Arguments: -DPROGRAM=<built program> -DOUT=<folder for the installed files>
execute_process(COMMAND readelf -n ${PROGRAM} OUTPUT_VARIABLE notes
                COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PROGRAM} has no build id")
endif()
set(debug_folder ${OUT}/lib/debug/.build-id/${CMAKE_MATCH_1})
set(debug_file ${debug_folder}/${CMAKE_MATCH_2}.debug)
# A former build's file would be installed too.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/bin ${debug_folder})
execute_process(COMMAND objcopy --only-keep-debug ${PROGRAM} ${debug_file}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND objcopy --strip-all ${PROGRAM} ${OUT}/bin/tessel
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
