# Installing the kit for programs of others: the library (static, or shared
# with BUILD_SHARED_LIBS=ON), its one header graphics.h, a CMake package
# (find_package(graphics), the target graphics::graphics), a pkg-config file
# and the licence. Nothing else of the project is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(graphics_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/graphics)

# A Debug and a Release build can be installed into one prefix side by side:
# the Debug library is libgraphicsd, its pkg-config file graphicsd.pc.
set_target_properties(graphics PROPERTIES DEBUG_POSTFIX d)

install(TARGETS graphics EXPORT graphicsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT graphicsTargets NAMESPACE graphics:: DESTINATION ${graphics_cmake_dir})
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/graphics)
endif()

# The licence notices of the libraries linked statically into a program built
# on the kit for Windows, which scripts/cross-deps-windows writes into the
# prefix it builds them in.
find_file(GRAPHICS_THIRD_PARTY_NOTICES THIRD-PARTY-NOTICES.txt HINTS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES share/doc
          NO_DEFAULT_PATH DOC "The licence notices installed with the kit, if any")
if(EXISTS "${GRAPHICS_THIRD_PARTY_NOTICES}")
  install(FILES ${GRAPHICS_THIRD_PARTY_NOTICES} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/graphics)
endif()

# How a program built on the installed kit finds each library the kit links:
# the CMake package the kit's package configuration finds, and the pkg-config
# modules graphics.pc requires. A PkgConfig:: target is found through
# pkg-config again, by its modules.
function(graphics_dependency target)
  cmake_parse_arguments(D "" "PACKAGE" "PKG_CONFIG" ${ARGN})
  set(graphics_package_${target} ${D_PACKAGE} PARENT_SCOPE)
  set(graphics_pkg_config_${target} ${D_PKG_CONFIG} PARENT_SCOPE)
endfunction()
graphics_dependency(JPEG::JPEG PACKAGE JPEG PKG_CONFIG libjpeg)
graphics_dependency(PNG::PNG PACKAGE PNG PKG_CONFIG libpng)
graphics_dependency(GIF::GIF PACKAGE GIF PKG_CONFIG libgif)
graphics_dependency(SDL2::SDL2 PACKAGE SDL2 PKG_CONFIG sdl2)
graphics_dependency(X11::X11 PACKAGE X11 PKG_CONFIG x11)
graphics_dependency(X11::Xext PACKAGE X11 PKG_CONFIG xext)
graphics_dependency(PkgConfig::X11_XCB_SHM PKG_CONFIG x11-xcb xcb-shm)

# The lines of graphicsConfig.cmake that find them, and graphics.pc's
# Requires and Libs, for the libraries this build of the kit links (which
# depend on the window backends built).
get_target_property(graphics_libraries graphics LINK_LIBRARIES)
if(NOT graphics_libraries)
  set(graphics_libraries)
endif()
set(graphics_find_dependencies)
set(graphics_packages)
set(graphics_linked_targets)
set(graphics_pc_requires)
set(graphics_pc_libs)
foreach(library IN LISTS graphics_libraries)
  if(NOT library MATCHES "::")
    # A system library by name, such as m: linked as it is.
    if(library MATCHES "^-")
      list(APPEND graphics_pc_libs ${library})
    else()
      list(APPEND graphics_pc_libs -l${library})
    endif()
    continue()
  endif()
  if(NOT DEFINED graphics_pkg_config_${library})
    message(FATAL_ERROR "The kit links ${library}, which its installed package would not find: "
                        "name its package and pkg-config modules in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  list(APPEND graphics_linked_targets ${library})
  list(APPEND graphics_pc_requires ${graphics_pkg_config_${library}})
  if(library MATCHES "^PkgConfig::(.+)")
    list(JOIN graphics_pkg_config_${library} " " modules)
    string(APPEND graphics_find_dependencies "graphics_find_modules(${CMAKE_MATCH_1} ${modules})\n")
  elseif(NOT graphics_package_${library} IN_LIST graphics_packages)
    list(APPEND graphics_packages ${graphics_package_${library}})
    string(APPEND graphics_find_dependencies "find_dependency(${graphics_package_${library}})\n")
  endif()
endforeach()
list(REMOVE_DUPLICATES graphics_pc_requires)

# The CMake package.
get_target_property(GRAPHICS_BACKENDS graphics GRAPHICS_WINDOW_BACKENDS)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/graphicsConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/graphicsConfig.cmake
                              INSTALL_DESTINATION ${graphics_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/graphicsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/graphicsConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/graphicsConfigVersion.cmake
        DESTINATION ${graphics_cmake_dir})

# The pkg-config file: graphics.pc, or graphicsd.pc for a Debug build, each
# naming its own library, so that either install leaves the other's alone.
# It finds the prefix from its own place (pcfiledir), so it holds wherever
# the kit is installed (cmake --install --prefix, a relative one too) and
# moved. A static kit carries none of its dependencies: they are in Requires
# and Libs, so that a plain `pkg-config --libs graphics` gives a link line
# that works; a shared one links them itself.
set(GRAPHICS_PC_PREFIX "\${pcfiledir}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(GRAPHICS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  string(APPEND GRAPHICS_PC_PREFIX "/${up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(GRAPHICS_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(GRAPHICS_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(GRAPHICS_PC_VERSION ${PROJECT_VERSION})
list(JOIN graphics_pc_requires " " GRAPHICS_PC_REQUIRES)
list(JOIN graphics_pc_libs " " GRAPHICS_PC_LIBS)
set(graphics_pc_kit "-L\${libdir} -l$<TARGET_LINKER_FILE_BASE_NAME:graphics>")
get_target_property(graphics_type graphics TYPE)
if(graphics_type STREQUAL "SHARED_LIBRARY")
  set(GRAPHICS_PC_LINK "Requires.private: ${GRAPHICS_PC_REQUIRES}\nLibs: ${graphics_pc_kit}\nLibs.private: ${GRAPHICS_PC_LIBS}")
else()
  string(STRIP "${graphics_pc_kit} ${GRAPHICS_PC_LIBS}" libs)
  set(GRAPHICS_PC_LINK "Requires: ${GRAPHICS_PC_REQUIRES}\nLibs: ${libs}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/graphics.pc.in ${CMAKE_CURRENT_BINARY_DIR}/graphics.pc.in @ONLY)
set(graphics_pc_name graphics$<$<CONFIG:Debug>:d>.pc)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig-$<CONFIG>/${graphics_pc_name}
     INPUT ${CMAKE_CURRENT_BINARY_DIR}/graphics.pc.in)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig-$<CONFIG>/${graphics_pc_name}
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
