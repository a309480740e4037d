# Installation: the program and its files in a folder of their own,
# <prefix>/lib/tavlo; a link <prefix>/bin/tavlo; a menu entry with its icon,
# AppStream metadata, a manual page and the copyright in the freedesktop and
# Debian places under <prefix>/share. "List.txt" and "Log.dat" stay beside the
# program when its user can write there (an install of one's own under
# ~/.local), else they go to each user's data folder (the package under /usr).
set(TAVLO_INSTALL_DIR lib/tavlo)
set(TAVLO_RELEASE_DATE 2026-12-16)

install(TARGETS tavlo RUNTIME DESTINATION ${TAVLO_INSTALL_DIR})
list(TRANSFORM TAVLO_RESOURCE_FILES PREPEND ${PROJECT_SOURCE_DIR}/resources/ OUTPUT_VARIABLE tavlo_resource_paths)
install(FILES ${tavlo_resource_paths} DESTINATION ${TAVLO_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/Tavlo.png DESTINATION share/icons/hicolor/256x256/apps RENAME tavlo.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/Tavlo.svg DESTINATION share/icons/hicolor/scalable/apps RENAME tavlo.svg)

# The manual page and the changelog compressed as Debian keeps them (gzip -9n:
# no name or time inside, so the same sources give the same bytes).
set(tavlo_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(tavlo_docs ${PROJECT_BINARY_DIR}/packaging)
configure_file(${tavlo_packaging}/tavlo.1.in ${tavlo_docs}/tavlo.1 @ONLY)
configure_file(${tavlo_packaging}/changelog.in ${tavlo_docs}/changelog @ONLY)
configure_file(${tavlo_packaging}/copyright.in ${tavlo_docs}/copyright @ONLY)
configure_file(${tavlo_packaging}/tavlo.metainfo.xml.in ${tavlo_docs}/${TAVLO_APP_ID}.metainfo.xml @ONLY)
set(tavlo_compressed)
foreach(doc tavlo.1 changelog)
    add_custom_command(OUTPUT ${tavlo_docs}/${doc}.gz
        COMMAND gzip -9nkf ${doc}
        WORKING_DIRECTORY ${tavlo_docs}
        DEPENDS ${tavlo_docs}/${doc}
        VERBATIM)
    list(APPEND tavlo_compressed ${tavlo_docs}/${doc}.gz)
endforeach()
add_custom_target(tavlo_docs ALL DEPENDS ${tavlo_compressed})
install(FILES ${tavlo_docs}/tavlo.1.gz DESTINATION share/man/man1)
install(FILES ${tavlo_docs}/${TAVLO_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${tavlo_docs}/copyright ${tavlo_docs}/changelog.gz DESTINATION share/doc/tavlo)

# The link and the menu entry are made at install time, so they name the
# prefix given to "cmake --install --prefix", not the one of the configure step.
install(CODE "set(tavlo_desktop_template [==[${CMAKE_CURRENT_LIST_DIR}/tavlo.desktop.in]==])")
install(CODE "set(tavlo_desktop_name [==[${TAVLO_APP_ID}.desktop]==])")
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
    configure_file("${tavlo_desktop_template}" "${tavlo_root}/share/applications/${tavlo_desktop_name}" @ONLY)
    message(STATUS "Installing: ${tavlo_root}/share/applications/${tavlo_desktop_name}")
]])
