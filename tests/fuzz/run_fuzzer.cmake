# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz target with clang in its own tree and runs it for a bounded time on a copy
# of the committed corpus. Variables: SOURCE_DIR, BINARY_DIR, CLANGXX, SECONDS, SEED (0: random).
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/project -B ${BINARY_DIR}
            -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=Debug
    RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "building the fuzz target failed")
endif()

file(REMOVE_RECURSE ${BINARY_DIR}/corpus)
file(COPY ${SOURCE_DIR}/corpus/ DESTINATION ${BINARY_DIR}/corpus)
execute_process(
    COMMAND ${BINARY_DIR}/fuzz_privateprofile -max_total_time=${SECONDS} -seed=${SEED} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${BINARY_DIR}/corpus
    WORKING_DIRECTORY ${BINARY_DIR}
    RESULT_VARIABLE rc)
if(rc)
    message(FATAL_ERROR "the fuzzer found a problem (exit ${rc}); the crashing input is in ${BINARY_DIR}")
endif()
