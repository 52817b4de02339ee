# Builds the catalogue's data into tessarin_assist as generated sources: the
# documentation records (docs/*.json), read strictly by tessarin_embed_docs and
# written as constant tables, and the translation tables (translations/*.json),
# embedded as bytes. Included from this folder's CMakeLists.txt after the
# library and the tool are declared.
file(GLOB _catalog_docs_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.json)
set(_catalog_docs_out ${CMAKE_CURRENT_BINARY_DIR}/catalog_docs_packed.cpp)
add_custom_command(
  OUTPUT ${_catalog_docs_out}
  COMMAND tessarin_embed_docs ${CMAKE_CURRENT_SOURCE_DIR}/docs ${_catalog_docs_out}
  DEPENDS tessarin_embed_docs ${_catalog_docs_files}
  COMMENT "Compiling the documentation records"
  VERBATIM)
target_sources(tessarin_assist PRIVATE ${_catalog_docs_out})

file(GLOB _catalog_data_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/translations/*.json)
set(_catalog_data_out ${CMAKE_CURRENT_BINARY_DIR}/catalog_data.cpp)
add_custom_command(
  OUTPUT ${_catalog_data_out}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -DOUT=${_catalog_data_out}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_catalog_data.cmake
  DEPENDS ${_catalog_data_files} ${CMAKE_CURRENT_SOURCE_DIR}/embed_catalog_data.cmake
  COMMENT "Embedding catalogue data"
  VERBATIM)
target_sources(tessarin_assist PRIVATE ${_catalog_data_out})
