# Wayland client code generated from protocol files: the library, the scanner and a helper
# that adds a protocol's client header and glue code to a target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(GRAB_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT GRAB_WAYLAND_PROTOCOLS)
    message(FATAL_ERROR "grab needs wayland-protocols")
endif()
find_program(GRAB_WAYLAND_SCANNER wayland-scanner REQUIRED)

# Adds <name>-client-protocol.h and its glue code, generated from xml, to target.
function(grab_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/protocols)
    set(header ${out}/${name}-client-protocol.h)
    set(code ${out}/${name}-protocol.c)
    add_custom_command(
        OUTPUT ${header} ${code}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${GRAB_WAYLAND_SCANNER} client-header ${xml} ${header}
        COMMAND ${GRAB_WAYLAND_SCANNER} private-code ${xml} ${code}
        DEPENDS ${xml})
    target_sources(${target} PRIVATE ${header} ${code})
    target_include_directories(${target} PUBLIC ${out})
endfunction()
