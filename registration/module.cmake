# Link settings of the shared module VOKMecModUIUseItf (included by the
# top-level CMakeLists once the target exists).
#
# - VOKMecModUIUseItf.ld puts the registration table's section "qelom" inside
#   GNU_RELRO, so that its page is read-only after relocation. The script
#   augments the default one (INSERT AFTER), which only GNU ld (ld.bfd)
#   accepts; g++ and clang both link with it here.
# - VOKMecModUIUseItf.map exports the module's public symbols only.
set(VOK_MODULE_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.ld)
set(VOK_MODULE_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.map)
target_link_options(VOKMecModUIUseItf PRIVATE
  "LINKER:-T,${VOK_MODULE_LINKER_SCRIPT}"
  "LINKER:--version-script=${VOK_MODULE_VERSION_SCRIPT}"
  "LINKER:-z,relro")
set_property(TARGET VOKMecModUIUseItf APPEND PROPERTY LINK_DEPENDS
  ${VOK_MODULE_LINKER_SCRIPT} ${VOK_MODULE_VERSION_SCRIPT})
