# Hardening and reproducibility flags for everything this tree compiles and
# links (our targets and the test frameworks built in-tree alike), whatever
# the build type or preset: what a distribution applies when it packages the
# library, so that what we test and measure is what users run.
#
# - stack protector on functions with arrays or address-taken locals, stack
#   clash probes, control-flow protection (IBT/SHSTK notes), PIE programs;
# - _FORTIFY_SOURCE=2 where the optimiser runs (it needs -O1 or more and
#   conflicts with the sanitizers' own interceptors), i.e. not in Debug and
#   not in sanitizer builds;
# - immediate binding and read-only relocations for programs and libraries
#   (the module's registration table lies inside GNU_RELRO: see
#   registration/module.cmake);
# - no build-machine paths in shipped objects (below); archives are made
#   without timestamps or owners.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(FATAL_ERROR "the C++ toolchain cannot link position-independent executables")
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection=full)
set(vok_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
if(NOT VOK_SANITIZE)
  # -U first: some compilers predefine another level, and a redefinition
  # would be a warning (an error here).
  add_compile_options($<${vok_optimised}:-U_FORTIFY_SOURCE> $<${vok_optimised}:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)

# Paths in the objects (__FILE__, debug information). Builds that are shipped
# (optimised, not sanitized) name the sources under one fixed folder, so
# that two builds in any two folders are identical; a debugger finds them
# with `set substitute-path /usr/src/VOKMecModUIUseItf <checkout>`.
# Developer builds (Debug, sanitized) name them relative to the build folder:
# the debugger finds them as they are, and the module's ABI dump (abi/) is
# the same in every clone. g++ applies the last matching map, so the build
# folder (which may lie inside the source folder) comes last.
set(VOK_SHIPPED_SOURCE_DIR /usr/src/VOKMecModUIUseItf)
file(RELATIVE_PATH vok_source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" vok_source_from_build "${vok_source_from_build}")
if(vok_source_from_build STREQUAL "")
  set(vok_source_from_build .)
endif()
set(vok_developer_map -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=${vok_source_from_build}/)
set(vok_shipped_map -ffile-prefix-map=${PROJECT_SOURCE_DIR}=${VOK_SHIPPED_SOURCE_DIR}
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=${VOK_SHIPPED_SOURCE_DIR}/build)
if(VOK_SANITIZE)
  add_compile_options(${vok_developer_map})
else()
  add_compile_options("$<IF:${vok_optimised},${vok_shipped_map},${vok_developer_map}>")
endif()
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")

# Run paths: in the build tree every program and library finds ours through
# $ORIGIN (they all lie in bin/). CMake's default, an absolute build path
# padded with ':' to make room for the install path, leaves empty entries,
# which the loader reads as the current folder. Installed targets are linked
# with their install run path directly (cmake/VOKInstall.cmake).
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
