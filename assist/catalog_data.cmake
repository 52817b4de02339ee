# Embeds the catalogue's documentation records (docs/*.json) and the translation
# tables (translations/*.json) into tessarin_assist as a generated source.
# Included from this folder's CMakeLists.txt after the library is declared.
set(_catalog_data_patterns ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.json ${CMAKE_CURRENT_SOURCE_DIR}/translations/*.json)
file(GLOB _catalog_data_files CONFIGURE_DEPENDS ${_catalog_data_patterns})
set(_catalog_data_out ${CMAKE_CURRENT_BINARY_DIR}/catalog_data.cpp)
add_custom_command(
  OUTPUT ${_catalog_data_out}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR} -DOUT=${_catalog_data_out}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/embed_catalog_data.cmake
  DEPENDS ${_catalog_data_files} ${CMAKE_CURRENT_SOURCE_DIR}/embed_catalog_data.cmake
  COMMENT "Embedding catalogue data"
  VERBATIM)
target_sources(tessarin_assist PRIVATE ${_catalog_data_out})
