# Installation and packaging.
#
#   cmake --install <build> --prefix <prefix> [--component <name>]
#   find_package(VOKMecModUIUseItf [COMPONENTS ...]) ... VOK::MecModUIUseItf
#   pkg-config --cflags --libs VOKMecModUIUseItf
#
# Each library is one package component, one install component, one include
# folder and one pkg-config file:
#
#   component         target                  include folder                  pkg-config
#   ObjectRuntime     VOK::ObjectRuntime      include/VOKObjectRuntime        VOKObjectRuntime
#   Framework         VOK::Framework          include/VOKInteractiveFramework VOKInteractiveFramework
#   MecModUIUseItf    VOK::MecModUIUseItf     include/VOKMecModUIUseItf       VOKMecModUIUseItf
#   ServicesRecorder  VOK::ServicesRecorder   include/VOKServicesRecorder     VOKServicesRecorder
#
#   Host              VOK::vokhost            (the program; no headers, no pkg-config file)
#
# A component needs the ones above it. The component Host holds the
# program vokhost, the modules it loads (the part modeler, the scenario
# commands) and the bundled scenario; ObjectRuntime also holds the package
# files, the licence and the change log, MecModUIUseItf the examples.
# The installed tree is relocatable: run paths are $ORIGIN forms, the
# pkg-config files find the prefix from their own place.
include(CMakePackageConfigHelpers)

# Folders the install makes are rwxr-xr-x whatever the installer's umask: the
# host loads its modules from lib/, which nobody else may write into.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The recording services are part of what is installed, tests or not.
if(NOT TARGET VOKServicesRecorder)
  add_subdirectory(${PROJECT_SOURCE_DIR}/testkit ${PROJECT_BINARY_DIR}/testkit)
endif()

set(VOK_PACKAGE VOKMecModUIUseItf)
set(VOK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${VOK_PACKAGE})
set(VOK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${VOK_PACKAGE})
set(VOK_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${VOK_PACKAGE})
set(VOK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- Version header ----------------------------------------------------------
set(VOK_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItfVersion.h.in
  ${VOK_GENERATED_INCLUDE_DIR}/VOKMecModUIUseItfVersion.h @ONLY)
target_include_directories(VOKMecModUIUseItf PUBLIC $<BUILD_INTERFACE:${VOK_GENERATED_INCLUDE_DIR}>)
target_include_directories(VOKMecModUIUseItfObjects PUBLIC $<BUILD_INTERFACE:${VOK_GENERATED_INCLUDE_DIR}>)

# --- Shared library versions ---------------------------------------------------
# Every shared library carries the major version in its name (SONAME
# lib<name>.so.<major>). The module loader opens modules by their plain name
# lib<name>.so, so the libraries it loads (the module, the part modeler, the
# scenario commands) install that name with their run-time files.
set(VOK_SHARED_LIBRARIES VOKObjectRuntime VOKInteractiveFramework VOKMecModUIUseItf VOKServicesRecorder
  VOKPartModeler VOKScenarioCommands)
set_target_properties(${VOK_SHARED_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# --- Run paths -------------------------------------------------------------------
# Installed libraries find each other in their own folder; the program finds
# them in the library folder beside its own. Each is linked with its install
# run path (no rewrite at install, so no padding of empty entries); the
# program's also names its own folder, where the build tree keeps everything.
set_target_properties(${VOK_SHARED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
file(RELATIVE_PATH VOK_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(vokhost PROPERTIES INSTALL_RPATH "$ORIGIN/${VOK_BIN_TO_LIB}:$ORIGIN"
  BUILD_WITH_INSTALL_RPATH ON)

# --- Components ----------------------------------------------------------------
# vok_install_component(<component> TARGET <target> PCNAME <pkg-config name>
#   DESCRIPTION <text> [REQUIRES <pkg-config name>] [PRIVATE_LIBS <flags>]
#   HEADER_DIRS <source folders whose *.h are public> [HEADERS <more files>])
# Every header directly in the given folders is public: internal headers live
# in internal/ subfolders, which are never installed.
function(vok_install_component component)
  cmake_parse_arguments(C "" "TARGET;PCNAME;DESCRIPTION;REQUIRES;PRIVATE_LIBS" "HEADER_DIRS;HEADERS" ${ARGN})
  set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/${C_PCNAME})
  set(headers ${C_HEADERS})
  foreach(d IN LISTS C_HEADER_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.h)
    list(APPEND headers ${found})
  endforeach()
  list(SORT headers)
  install(FILES ${headers} DESTINATION ${include_dir} COMPONENT ${component})

  set_target_properties(${C_TARGET} PROPERTIES EXPORT_NAME ${component})
  install(TARGETS ${C_TARGET} EXPORT VOK${component}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    INCLUDES DESTINATION ${include_dir})
  install(EXPORT VOK${component}Targets NAMESPACE VOK:: DESTINATION ${VOK_INSTALL_CMAKEDIR}
    COMPONENT ${component})

  # The headers need C++20: the CMake targets say so (cxx_std_20); a
  # pkg-config file cannot ask for a standard without forcing one, so the
  # requirement is in its description and checked by VOKTypes.h.
  set(VOK_PC_NAME ${C_PCNAME})
  set(VOK_PC_DESCRIPTION "${C_DESCRIPTION} (C++20 or later)")
  set(VOK_PC_REQUIRES "")
  if(C_REQUIRES)
    set(VOK_PC_REQUIRES "Requires: ${C_REQUIRES} = ${PROJECT_VERSION}")
  endif()
  set(VOK_PC_LIB ${C_TARGET})
  set(VOK_PC_PRIVATE_LIBS "${C_PRIVATE_LIBS}")
  file(RELATIVE_PATH VOK_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${VOK_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" VOK_PC_TO_PREFIX "${VOK_PC_TO_PREFIX}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VOKLibrary.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${C_PCNAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${C_PCNAME}.pc DESTINATION ${VOK_PKGCONFIG_DIR}
    COMPONENT ${component})
endfunction()

target_compile_features(VOKObjectRuntime PUBLIC cxx_std_20)
vok_install_component(ObjectRuntime TARGET VOKObjectRuntime PCNAME VOKObjectRuntime
  DESCRIPTION "Object-model runtime: counted objects, meta-classes, dictionary, module loader"
  PRIVATE_LIBS "${CMAKE_DL_LIBS}" HEADER_DIRS platform/runtime)
vok_install_component(Framework TARGET VOKInteractiveFramework PCNAME VOKInteractiveFramework
  DESCRIPTION "Interactive framework: commands, agents, paths, editor, workbench interfaces"
  REQUIRES VOKObjectRuntime HEADER_DIRS platform/framework)
vok_install_component(MecModUIUseItf TARGET VOKMecModUIUseItf PCNAME VOKMecModUIUseItf
  DESCRIPTION "Feature selection agent, import agent and update command for interactive commands"
  REQUIRES VOKInteractiveFramework HEADER_DIRS interfaces services agents commands registration
  HEADERS ${VOK_GENERATED_INCLUDE_DIR}/VOKMecModUIUseItfVersion.h
  # The part modeler's element facts and topology: header-only, for commands
  # that read a picked face's or edge's geometry and neighbours (and for the
  # test kit's fakes).
  ${PROJECT_SOURCE_DIR}/modeler/facts/VOKIPrtElementFacts.h
  ${PROJECT_SOURCE_DIR}/modeler/facts/VOKIPrtElementTopology.h)
vok_install_component(ServicesRecorder TARGET VOKServicesRecorder PCNAME VOKServicesRecorder
  DESCRIPTION "Recording services: a test kit for commands built on VOKMecModUIUseItf"
  REQUIRES VOKMecModUIUseItf HEADER_DIRS testkit)

# The host and the modules it loads by name. The modules are never linked by
# a consumer and stay outside the package's targets; the program is the
# package component Host, the imported executable VOK::vokhost, so that a
# command author's project can run it from CTest
# (add_test(NAME s COMMAND VOK::vokhost --check s.vok)).
install(TARGETS VOKPartModeler VOKScenarioCommands LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Host)
set_target_properties(vokhost PROPERTIES EXPORT_NAME vokhost)
install(TARGETS vokhost EXPORT VOKHostTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Host)
install(EXPORT VOKHostTargets NAMESPACE VOK:: DESTINATION ${VOK_INSTALL_CMAKEDIR} COMPONENT Host)
# The modeler's file reader, found from the modeler's library folder.
install(TARGETS vokpartreader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR} COMPONENT Host)
install(FILES ${PROJECT_SOURCE_DIR}/host/scenarios/bracket.vok
  DESTINATION ${VOK_INSTALL_DATADIR}/scenarios COMPONENT Host)

# --- Package files, licence, change log, examples --------------------------------
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItfConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}Config.cmake INSTALL_DESTINATION ${VOK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${VOK_PACKAGE}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}Config.cmake ${PROJECT_BINARY_DIR}/${VOK_PACKAGE}ConfigVersion.cmake
  DESTINATION ${VOK_INSTALL_CMAKEDIR} COMPONENT ObjectRuntime)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${VOK_INSTALL_DOCDIR} COMPONENT ObjectRuntime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VOK_INSTALL_DATADIR}/examples
  COMPONENT MecModUIUseItf DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

# --- Guides and the API reference ------------------------------------------------
# The guides a command author and a services implementer read, and the HTML
# reference of the installed headers beside them (share/doc/VOKMecModUIUseItf/
# html/index.html, whose main page links the guides). The reference is made
# by scripts/docs.sh with Doxygen, in builds without the tests by default
# (the trees that are installed); -DVOK_BUILD_REFERENCE=ON|OFF decides.
set(VOK_GUIDES command-authors.md extension-points.md services-implementers.md architecture.md)
list(TRANSFORM VOK_GUIDES PREPEND ${PROJECT_SOURCE_DIR}/docs/ OUTPUT_VARIABLE VOK_GUIDE_FILES)
install(FILES ${VOK_GUIDE_FILES} DESTINATION ${VOK_INSTALL_DOCDIR} COMPONENT MecModUIUseItf)
if(VOK_BUILD_TESTS)
  set(VOK_REFERENCE_DEFAULT OFF)
else()
  set(VOK_REFERENCE_DEFAULT ON)
endif()
option(VOK_BUILD_REFERENCE "Build the HTML API reference (Doxygen) and install it with the guides"
  ${VOK_REFERENCE_DEFAULT})
if(VOK_BUILD_REFERENCE)
  find_program(VOK_DOXYGEN doxygen)
  find_program(VOK_BASH bash)
  if(NOT VOK_DOXYGEN OR NOT VOK_BASH)
    message(WARNING "the HTML reference is not built: it needs doxygen (Debian package doxygen) and bash; "
                    "the guides are installed without it")
    set(VOK_BUILD_REFERENCE OFF)
  endif()
endif()
if(VOK_BUILD_REFERENCE)
  set(VOK_REFERENCE_DIR ${PROJECT_BINARY_DIR}/reference)
  file(GLOB VOK_REFERENCE_INPUTS CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/interfaces/*.h ${PROJECT_SOURCE_DIR}/services/*.h ${PROJECT_SOURCE_DIR}/agents/*.h
    ${PROJECT_SOURCE_DIR}/commands/*.h ${PROJECT_SOURCE_DIR}/registration/*.h
    ${PROJECT_SOURCE_DIR}/platform/runtime/*.h ${PROJECT_SOURCE_DIR}/platform/framework/*.h
    ${PROJECT_SOURCE_DIR}/testkit/*.h ${PROJECT_SOURCE_DIR}/cmake/*.h.in)
  add_custom_command(OUTPUT ${VOK_REFERENCE_DIR}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E env VOK_DOCS_OUT=${VOK_REFERENCE_DIR} ${VOK_BASH} scripts/docs.sh --strict
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    DEPENDS ${VOK_REFERENCE_INPUTS} ${VOK_GUIDE_FILES} ${PROJECT_SOURCE_DIR}/docs/reference.md
      ${PROJECT_SOURCE_DIR}/docs/Doxyfile ${PROJECT_SOURCE_DIR}/docs/doxygen-filter.py ${PROJECT_SOURCE_DIR}/scripts/docs.sh
    COMMENT "The API reference (Doxygen)" VERBATIM)
  add_custom_target(vok_reference ALL DEPENDS ${VOK_REFERENCE_DIR}/html/index.html)
  install(DIRECTORY ${VOK_REFERENCE_DIR}/html DESTINATION ${VOK_INSTALL_DOCDIR} COMPONENT MecModUIUseItf
    DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
endif()
