# The manual pages and the bash completion, installed with the programs.

# Manual pages are installed compressed, as Debian ships them; -n keeps the archive free of a
# time stamp, so a rebuild gives the same bytes.
set(LUMIDROP_MAN_PAGES lumidrop orvelllumidrop orvellpx)
set(compressed)
foreach(page ${LUMIDROP_MAN_PAGES})
    set(out ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${page}.1 > ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.1 VERBATIM)
    list(APPEND compressed ${out})
endforeach()
add_custom_target(lumidrop_manuals ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/lumidrop.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME lumidrop)
