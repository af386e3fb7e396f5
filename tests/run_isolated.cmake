# Runs one registered test of a test program with a fresh, empty APPDATA and HOME of its own.
# QUORVIN_TEST_ARGS in the environment goes to the test: test function names and test-library
# options, e.g. QUORVIN_TEST_ARGS="drag_moves_the_sample -v2" ctest -R annotator/test_edit_tool
separate_arguments(test_args UNIX_COMMAND "$ENV{QUORVIN_TEST_ARGS}")
file(REMOVE_RECURSE ${TEST_HOME})
file(MAKE_DIRECTORY ${TEST_HOME}/appdata ${TEST_HOME}/home ${TEST_HOME}/runtime)
file(CHMOD ${TEST_HOME}/runtime PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
        QT_QPA_PLATFORM=offscreen
        QUORVIN_TESTING=true
        UPDATE_TEST_URL=off
        APPDATA=${TEST_HOME}/appdata
        HOME=${TEST_HOME}/home
        XDG_CONFIG_HOME=${TEST_HOME}/home/.config
        XDG_DATA_HOME=${TEST_HOME}/home/.local/share
        XDG_CACHE_HOME=${TEST_HOME}/home/.cache
        XDG_RUNTIME_DIR=${TEST_HOME}/runtime
        ${TEST_BINARY} ${TEST_NAME} ${test_args}
    WORKING_DIRECTORY ${TEST_HOME}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_BINARY} ${TEST_NAME} failed: ${result}")
endif()
