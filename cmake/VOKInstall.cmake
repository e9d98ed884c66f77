# Installation: the public headers, the libraries and programs, a CMake
# package with the namespaced targets VOK::ObjectRuntime, VOK::Framework,
# VOK::MecModUIUseItf and VOK::ServicesRecorder, and a pkg-config file.
#
#   cmake --install <build> --prefix <prefix>
#   find_package(VOKMecModUIUseItf) ... target_link_libraries(x PRIVATE VOK::MecModUIUseItf)
#   pkg-config --cflags --libs VOKMecModUIUseItf
#
# Layout: <prefix>/include/VOKMecModUIUseItf (every header, flat, as the code
# includes them), <prefix>/lib (libraries and the loadable modules),
# <prefix>/bin/vokhost, <prefix>/share/VOKMecModUIUseItf/scenarios.
include(CMakePackageConfigHelpers)

# The recording services are part of what is installed, tests or not.
if(NOT TARGET VOKServicesRecorder)
  add_subdirectory(${PROJECT_SOURCE_DIR}/testkit ${PROJECT_BINARY_DIR}/testkit)
endif()

set(VOK_PACKAGE VOKMecModUIUseItf)
set(VOK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${VOK_PACKAGE})
set(VOK_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/${VOK_PACKAGE})

# --- Headers -----------------------------------------------------------------
# Every header of these folders is public except the ones listed.
set(VOK_PUBLIC_HEADER_DIRS platform/runtime platform/framework interfaces services agents commands testkit)
set(VOK_PRIVATE_HEADERS
  platform/runtime/VOKProbeInternal.h
  platform/runtime/VOKRuntimeInternal.h
  platform/framework/VOKFrameworkPrivate.h
  interfaces/VOKInterfaceImpl.h)
set(VOK_PUBLIC_HEADERS)
foreach(d IN LISTS VOK_PUBLIC_HEADER_DIRS)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.h)
  list(APPEND VOK_PUBLIC_HEADERS ${headers})
endforeach()
foreach(h IN LISTS VOK_PRIVATE_HEADERS)
  list(REMOVE_ITEM VOK_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/${h})
endforeach()
install(FILES ${VOK_PUBLIC_HEADERS} DESTINATION ${VOK_INSTALL_HEADERDIR} COMPONENT development)

# --- Targets -----------------------------------------------------------------
set_target_properties(VOKObjectRuntime PROPERTIES EXPORT_NAME ObjectRuntime)
set_target_properties(VOKInteractiveFramework PROPERTIES EXPORT_NAME Framework)
set_target_properties(VOKMecModUIUseItf PROPERTIES EXPORT_NAME MecModUIUseItf)
set_target_properties(VOKServicesRecorder PROPERTIES EXPORT_NAME ServicesRecorder)
# The headers need C++20 wherever they are compiled.
target_compile_features(VOKObjectRuntime PUBLIC cxx_std_20)

# Installed libraries find each other in their own folder; the program finds
# them (and the modules it loads) in the library folder beside its own.
set(VOK_INSTALLED_LIBRARIES VOKObjectRuntime VOKInteractiveFramework VOKMecModUIUseItf VOKServicesRecorder
  VOKPartModeler VOKScenarioCommands)
set_target_properties(${VOK_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
file(RELATIVE_PATH VOK_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(vokhost PROPERTIES INSTALL_RPATH "$ORIGIN/${VOK_BIN_TO_LIB}")

# The module links its private object library VOKMecModUIUseItfObjects into
# itself; as a PRIVATE dependency of a shared library it is not part of the
# module's link interface, so the export set neither names nor needs it.
install(TARGETS VOKObjectRuntime VOKInteractiveFramework VOKMecModUIUseItf VOKServicesRecorder
  EXPORT VOKMecModUIUseItfTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${VOK_INSTALL_HEADERDIR})
# The modeler and the scenario commands are loaded by name, never linked by
# a consumer: plain modules, outside the export set.
install(TARGETS VOKPartModeler VOKScenarioCommands LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(TARGETS vokhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/programs/scenarios/bracket.vok
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${VOK_PACKAGE}/scenarios COMPONENT runtime)

# --- CMake package -------------------------------------------------------------
install(EXPORT VOKMecModUIUseItfTargets NAMESPACE VOK:: DESTINATION ${VOK_INSTALL_CMAKEDIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}Config.cmake INSTALL_DESTINATION ${VOK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${VOK_PACKAGE}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}Config.cmake ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}ConfigVersion.cmake
  DESTINATION ${VOK_INSTALL_CMAKEDIR} COMPONENT development)

# --- pkg-config ------------------------------------------------------------------
# Relocatable: the prefix is found from the file's own place.
set(VOK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VOK_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${VOK_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.pc.in ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}.pc DESTINATION ${VOK_PKGCONFIG_DIR} COMPONENT development)
