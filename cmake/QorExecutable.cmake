# Every executable of ours carries a version block (file version, product name, copyright)
# in its own ELF section, so that GetFileVersionText can read it without running the file.
# All of them are built into one folder, bin/ of the build tree, so that they find one
# another there as they do when installed.
#
# qor_add_executable(NAME [VERSION a.b.c.d] [PRODUCT text] sources...): the version and
# product default to the project's.
function(qor_add_executable name)
  cmake_parse_arguments(E "" "VERSION;PRODUCT" "" ${ARGN})
  set(QOR_FILE_VERSION ${PROJECT_VERSION})
  set(QOR_FILE_PRODUCT ${QOR_PRODUCT_NAME})
  if(E_VERSION)
    set(QOR_FILE_VERSION ${E_VERSION})
  endif()
  if(E_PRODUCT)
    set(QOR_FILE_PRODUCT ${E_PRODUCT})
  endif()
  set(block ${CMAKE_BINARY_DIR}/generated/${name}_version_block.cpp)
  configure_file(${QOR_VERSION_BLOCK_TEMPLATE} ${block} @ONLY)
  add_executable(${name} ${E_UNPARSED_ARGUMENTS} ${block})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

set(QOR_VERSION_BLOCK_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_block.cpp.in)
