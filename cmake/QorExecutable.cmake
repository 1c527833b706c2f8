# Every executable of ours carries a version block (file version, product name, copyright)
# in its own ELF section, so that GetFileVersionText can read it without running the file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_block.cpp.in
               ${CMAKE_BINARY_DIR}/generated/version_block.cpp @ONLY)

function(qor_add_executable name)
  add_executable(${name} ${ARGN} ${CMAKE_BINARY_DIR}/generated/version_block.cpp)
endfunction()
