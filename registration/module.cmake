# Link settings of the shared module VOKMecModUIUseItf (included by the
# top-level CMakeLists once the target exists).
#
# - VOKMecModUIUseItf.ld puts the registration table's section "qelom" inside
#   GNU_RELRO, so that its page is read-only after relocation. The script
#   augments the default one (INSERT AFTER), which only GNU ld (ld.bfd)
#   accepts; g++ and clang both link with it here.
# - VOKMecModUIUseItf.map exports the module's public symbols only.
# - VOKMecModUIUseItf.dynlist keeps the interface identifiers and the update
#   command's factory interposable and binds every other reference of the
#   module to itself (see the file for why not -Bsymbolic or
#   -Bsymbolic-functions).
set(VOK_MODULE_LINKER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.ld)
set(VOK_MODULE_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.map)
set(VOK_MODULE_DYNAMIC_LIST ${CMAKE_CURRENT_LIST_DIR}/VOKMecModUIUseItf.dynlist)
target_link_options(VOKMecModUIUseItf PRIVATE
  "LINKER:-T,${VOK_MODULE_LINKER_SCRIPT}"
  "LINKER:--version-script=${VOK_MODULE_VERSION_SCRIPT}"
  "LINKER:--dynamic-list=${VOK_MODULE_DYNAMIC_LIST}"
  "LINKER:-z,relro")
set_property(TARGET VOKMecModUIUseItf APPEND PROPERTY LINK_DEPENDS
  ${VOK_MODULE_LINKER_SCRIPT} ${VOK_MODULE_VERSION_SCRIPT} ${VOK_MODULE_DYNAMIC_LIST})
