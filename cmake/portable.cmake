# Portable layers must not reach into a toolkit or an operating system.
# Their targets see a guard directory first, whose stand-ins for the platform
# headers stop the build with an error; Qt is never linked to them.
set(GRAB_PORTABLE_GUARD ${CMAKE_CURRENT_LIST_DIR}/portable-guard)

function(grab_warnings name)
    if(MSVC)
        target_compile_options(${name} PRIVATE /W4 /utf-8)
    else()
        target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic)
    endif()
endfunction()

# grab_portable_library(name [DEPENDS lib...]): one layer from the .cpp files of its folder.
function(grab_portable_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        # A layer that has only headers so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} BEFORE PRIVATE ${GRAB_PORTABLE_GUARD})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    grab_warnings(${name})
endfunction()
