# Runs moc on one test file for its "test_<unit>.moc" (tests/CMakeLists.txt).
# A file without preprocessor conditionals is read alone: moc knows its own keywords and expands
# the file's own macros, and the headers behind the file change nothing in what it finds. A file
# with conditionals (#ifdef Q_OS_LINUX around a slot) is read as AUTOMOC reads it, with the
# compiler's predefined macros and its program's include paths and definitions: alone, moc would
# take every such condition for false and silently leave the slots under it out of the test.
#   cmake -DMOC=<moc> -DSOURCE=<file> -DOUTPUT=<file.moc> -DINCLUDES=<dirs> -DDEFINES=<defs>
#         -DPREDEFINES_COMMAND=<command printing the compiler's macros> -P moc_test_file.cmake
file(STRINGS ${SOURCE} conditionals REGEX "^[ \t]*#[ \t]*(if|elif)")
set(arguments)
if(conditionals)
    if(PREDEFINES_COMMAND)
        execute_process(COMMAND ${PREDEFINES_COMMAND} OUTPUT_FILE ${OUTPUT}.predefs.h RESULT_VARIABLE result
            ERROR_QUIET)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "the compiler's predefined macros could not be read for ${SOURCE}")
        endif()
        list(APPEND arguments --include ${OUTPUT}.predefs.h)
    endif()
    foreach(definition ${DEFINES})
        list(APPEND arguments -D${definition})
    endforeach()
    foreach(folder ${INCLUDES})
        list(APPEND arguments -I${folder})
    endforeach()
endif()
execute_process(COMMAND ${MOC} ${arguments} ${SOURCE} -o ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "moc failed on ${SOURCE}")
endif()
