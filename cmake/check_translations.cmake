cmake_minimum_required(VERSION 3.25)
# Fails when lupdate cannot file every text under SOURCE_DIR as the code looks it up: a tr()
# without a context, a class calling tr() without Q_OBJECT or Q_DECLARE_TR_FUNCTIONS, and every
# other warning it gives. Run as:
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<project>/src -DTS_FILE=<scratch.ts> -P check_translations.cmake
if(NOT SOURCE_DIR OR NOT TS_FILE)
    message(FATAL_ERROR "SOURCE_DIR and TS_FILE must be set")
endif()
if(NOT LUPDATE OR NOT EXISTS "${LUPDATE}")
    message(FATAL_ERROR "lupdate was not found: install qt6-l10n-tools (scripts/setup.sh does)")
endif()
file(REMOVE ${TS_FILE})
execute_process(COMMAND ${LUPDATE} -recursive -locations relative ${SOURCE_DIR} -ts ${TS_FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "[^\n]*:[0-9]+: [^\n]*" warnings "${output}")
if(NOT status EQUAL 0 OR warnings)
    list(LENGTH warnings count)
    list(JOIN warnings "\n" listed)
    message(FATAL_ERROR "lupdate gave ${count} warning(s) (status ${status}):\n${listed}\n${output}")
endif()
# It found the texts at all: a wrong folder would pass silently otherwise.
if(NOT output MATCHES "Found ([1-9][0-9]*) source text")
    message(FATAL_ERROR "lupdate found no texts under ${SOURCE_DIR}:\n${output}")
endif()
message(STATUS "lupdate filed ${CMAKE_MATCH_1} texts without a warning")
