# Run by CTest: installs into DESTDIR with two prefixes, one with a space and
# shell characters in it, and checks the program folder, the link and the menu entry.
function(expect message)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "${message}")
    endif()
endfunction()

function(check_prefix prefix)
    set(destdir "${SCRATCH}/root")
    file(REMOVE_RECURSE "${destdir}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    expect("install into ${prefix} failed: ${output}" result EQUAL 0)
    set(root "${destdir}${prefix}")

    foreach(file tavlo Tavlo.txt Finish.wav Progress.mpn Tavlo.png Logo.png LogoPressed.png Help16.png Folder16.png)
        expect("lib/tavlo/${file} is missing" EXISTS "${root}/lib/tavlo/${file}")
    endforeach()
    expect("bin/tavlo is not a link" IS_SYMLINK "${root}/bin/tavlo")
    file(READ_SYMLINK "${root}/bin/tavlo" target)
    expect("bin/tavlo points at ${target}" target STREQUAL "../lib/tavlo/tavlo")
    expect("the icon is missing" EXISTS "${root}/share/icons/hicolor/256x256/apps/tavlo.png")
    expect("the scalable icon is missing" EXISTS "${root}/share/icons/hicolor/scalable/apps/tavlo.svg")
    foreach(file man/man1/tavlo.1.gz metainfo/example.grenholt.tavlo.metainfo.xml doc/tavlo/copyright)
        expect("share/${file} is missing" EXISTS "${root}/share/${file}")
    endforeach()

    file(STRINGS "${root}/share/applications/example.grenholt.tavlo.desktop" entry)
    list(FIND entry "Icon=tavlo" icon)
    expect("the menu entry names no icon" icon GREATER -1)
    list(FILTER entry INCLUDE REGEX "^Exec=")
    set(expected_exec "${ARGN}")
    expect("the menu entry has ${entry}, not ${expected_exec}" entry STREQUAL expected_exec)
endfunction()

check_prefix("/usr/local" "Exec=\"/usr/local/lib/tavlo/tavlo\"")
# In a quoted Exec argument, ", `, $ and \ are escaped by a backslash, itself
# doubled by the file's string escapes; % is doubled.
check_prefix("/opt/my apps/a$b%c" "Exec=\"/opt/my apps/a\\\\$b%%c/lib/tavlo/tavlo\"")
file(REMOVE_RECURSE "${SCRATCH}")
