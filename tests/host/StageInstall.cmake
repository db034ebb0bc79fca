# cmake -DBUILD_DIR=... -DSTAGE=... -DPREFIX=... -DEXPECT=file;file -P StageInstall.cmake
# Runs the build's install rules for PREFIX under DESTDIR=STAGE and checks that each expected file arrived.
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}"
                        ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component plugin
                        --prefix "${PREFIX}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(f IN LISTS EXPECT)
    if(NOT EXISTS "${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
message(STATUS "installed under ${STAGE}")
