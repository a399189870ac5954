# A first build mostly parses the same Qt and standard headers again and again, once per source
# file. Two things cut that down for the programs' own libraries and programs (src/):
#
# - unity builds: each target's sources compiled in batches of a few files, so the headers are
#   parsed once per batch (a file's anonymous namespace is shared with its batch: names there
#   must differ across a folder);
# - precompiled headers (GCC): the Qt and standard headers most sources include, compiled once
#   and shared by the targets of a kind. Their flags agree but for the Qt modules' defines, which
#   the headers do not read; GCC would otherwise warn (-Winvalid-pch) and parse the headers as
#   usual. Clang refuses a shared header whose defines differ, and the fuzzing build gives some
#   libraries flags of their own, so clang builds compile without them.
#
# LUMIDROP_FAST_BUILD=OFF builds every file on its own, as an editor's tools see it.
option(LUMIDROP_FAST_BUILD "Unity builds and precompiled Qt headers for src/" ON)

# The headers of every library (Qt Core and Gui, the standard library) and those of the window's
# libraries (Qt Widgets).
set(LUMIDROP_PCH_CORE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QList> <QObject>
    <QSet> <QString> <QStringList>
    <algorithm> <chrono> <cstdint> <functional> <memory> <optional> <vector>)
set(LUMIDROP_PCH_WIDGETS ${LUMIDROP_PCH_CORE}
    <QMouseEvent> <QPainter> <QTimer> <QWidget>)

# lumidrop_fast_build(FOLDER...): applies both to the targets the src/ folders define. The first
# library without widgets and the first with them compile the precompiled headers; the others of
# their kind reuse them.
function(lumidrop_fast_build)
    if(NOT LUMIDROP_FAST_BUILD)
        return()
    endif()
    set(core_host "")
    set(widgets_host "")
    foreach(dir ${ARGN})
        get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/src/${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
                continue()
            endif()
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
            if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                continue()
            endif()
            get_target_property(links ${target} LINK_LIBRARIES)
            set(kind core)
            if(links MATCHES "Qt6::Widgets|lumidrop_(app|controls|browser|export)")
                set(kind widgets)
            endif()
            if(${kind}_host STREQUAL "")
                set(${kind}_host ${target})
                string(TOUPPER ${kind} KIND)
                target_precompile_headers(${target} PRIVATE ${LUMIDROP_PCH_${KIND}})
            else()
                target_precompile_headers(${target} REUSE_FROM ${${kind}_host})
            endif()
        endforeach()
    endforeach()
endfunction()

# ccache takes precompiled headers only when told that their defines and the time macros do not
# change a result.
if(LUMIDROP_FAST_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
