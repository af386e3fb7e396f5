# Runs moc on one test file for its "test_<unit>.moc" (tests/CMakeLists.txt).
# A test class that moc needs only for its private slots, in a file without preprocessor
# conditionals, is read alone: moc knows its own keywords and expands the file's own macros, and
# the headers behind the file change nothing in what it writes. Any other file is read as AUTOMOC
# reads it, with the compiler's predefined macros and its program's include paths and
# definitions: alone, moc would take a condition (#ifdef Q_OS_LINUX around a slot) for false and
# silently leave out the slots under it, and would not know which types of a signal or property
# the headers declare as meta-types.
# The output is replaced only when it changed, so an edit that moc does not see recompiles nothing.
#   cmake -DMOC=<moc> -DSOURCE=<file> -DOUTPUT=<file.moc> -DINCLUDES=<dirs> -DDEFINES=<defs>
#         -DPREDEFINES_COMMAND=<command printing the compiler's macros> -P moc_test_file.cmake
file(STRINGS ${SOURCE} conditionals REGEX "^[ \t]*#[ \t]*(if|elif)")
file(STRINGS ${SOURCE} beyond_slots REGEX
    "^[ \t]*(signals|Q_SIGNALS|public slots|protected slots|public Q_SLOTS|protected Q_SLOTS)[ \t]*:|(^|[^A-Za-z_])(Q_SIGNAL|Q_SLOT|Q_PROPERTY|Q_INVOKABLE|Q_ENUM|Q_ENUM_NS|Q_FLAG|Q_FLAG_NS|Q_GADGET|Q_NAMESPACE|Q_CLASSINFO|Q_PLUGIN_METADATA|Q_INTERFACES)([^A-Za-z_]|$)")
set(arguments)
if(conditionals OR beyond_slots)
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
set(fresh ${OUTPUT}.new)
execute_process(COMMAND ${MOC} ${arguments} ${SOURCE} -o ${fresh} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "moc failed on ${SOURCE}")
endif()
file(COPY_FILE ${fresh} ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${fresh})
