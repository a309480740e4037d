# Installation: the program and its files in a folder of their own,
# <prefix>/lib/tavlo, which must be writable by the user, since "List.txt" and
# "Log.dat" are kept beside the program; a link <prefix>/bin/tavlo; and a menu
# entry with its icon in the freedesktop places under <prefix>/share.
set(TAVLO_INSTALL_DIR lib/tavlo)

install(TARGETS tavlo RUNTIME DESTINATION ${TAVLO_INSTALL_DIR})
list(TRANSFORM TAVLO_RESOURCE_FILES PREPEND ${PROJECT_SOURCE_DIR}/resources/ OUTPUT_VARIABLE tavlo_resource_paths)
install(FILES ${tavlo_resource_paths} DESTINATION ${TAVLO_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/Tavlo.png DESTINATION share/icons/hicolor/256x256/apps RENAME tavlo.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/Tavlo.svg DESTINATION share/icons/hicolor/scalable/apps RENAME tavlo.svg)

# The link and the menu entry are made at install time, so they name the
# prefix given to "cmake --install --prefix", not the one of the configure step.
install(CODE "set(tavlo_desktop_template [==[${CMAKE_CURRENT_LIST_DIR}/tavlo.desktop.in]==])")
install(CODE [[
    set(tavlo_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${tavlo_root}/bin")
    file(REMOVE "${tavlo_root}/bin/tavlo")
    file(CREATE_LINK "../lib/tavlo/tavlo" "${tavlo_root}/bin/tavlo" SYMBOLIC)
    message(STATUS "Installing: ${tavlo_root}/bin/tavlo -> ../lib/tavlo/tavlo")

    # Exec holds the program's own path, quoted as the desktop entry rules ask,
    # so the menu works whether or not <prefix>/bin is on the PATH.
    set(tavlo_exec "${CMAKE_INSTALL_PREFIX}/lib/tavlo/tavlo")
    string(REPLACE "\\" "\\\\\\\\" tavlo_exec "${tavlo_exec}")
    string(REPLACE "\"" "\\\\\"" tavlo_exec "${tavlo_exec}")
    string(REPLACE "`" "\\\\`" tavlo_exec "${tavlo_exec}")
    string(REPLACE "$" "\\\\$" tavlo_exec "${tavlo_exec}")
    string(REPLACE "%" "%%" tavlo_exec "${tavlo_exec}")
    set(TAVLO_EXEC "\"${tavlo_exec}\"")
    file(MAKE_DIRECTORY "${tavlo_root}/share/applications")
    configure_file("${tavlo_desktop_template}" "${tavlo_root}/share/applications/tavlo.desktop" @ONLY)
    message(STATUS "Installing: ${tavlo_root}/share/applications/tavlo.desktop")
]])
