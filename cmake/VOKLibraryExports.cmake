# vok_export_marked_only(<target>...): a shared library or module of the tree
# exports what its export macro marks and nothing else (VOKLibraryExports.map).
# The platform libraries and the module have version scripts of their own.
set(VOK_LIBRARY_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/VOKLibraryExports.map)
function(vok_export_marked_only)
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${VOK_LIBRARY_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VOK_LIBRARY_EXPORTS_MAP})
  endforeach()
endfunction()
