# cmake --install: the header, the library, a CMake package configuration
# (find_package(talvo) gives the target talvo::talvo) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS talvo EXPORT talvoTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TALVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/talvo)
install(EXPORT talvoTargets NAMESPACE talvo:: DESTINATION ${TALVO_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/talvoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/talvoConfig.cmake
  INSTALL_DESTINATION ${TALVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/talvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/talvoConfigVersion.cmake
        DESTINATION ${TALVO_CMAKE_DIR})

# The .pc file finds the prefix from where it lies, so that it holds under
# any prefix given to cmake --install.
file(RELATIVE_PATH TALVO_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/talvo.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/talvo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/talvo.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
