# Compiles the catalogue's Fluent resources into the program: a generated
# source holds each .ftl file as a byte array, rebuilt when a file changes.
set(l10n_dir ${CMAKE_CURRENT_LIST_DIR})
set(l10n_names account common doctor errors help output setup tui update)
set(l10n_files "")
foreach(name ${l10n_names})
  list(APPEND l10n_files ${l10n_dir}/${name}.ftl)
endforeach()
set(l10n_out ${CMAKE_CURRENT_BINARY_DIR}/l10n_resources.cpp)
add_custom_command(
  OUTPUT ${l10n_out}
  COMMAND ${CMAKE_COMMAND} -DL10N_DIR=${l10n_dir} -DL10N_OUT=${l10n_out} -P ${l10n_dir}/embed_resources.cmake
  DEPENDS ${l10n_files} ${l10n_dir}/embed_resources.cmake
  COMMENT "Embedding the message catalogue"
  VERBATIM)
target_sources(tessarin_l10n PRIVATE ${l10n_out})
# The index is sorted while the file compiles (bundle.hpp), which takes clang past its default
# limit of constexpr steps (about 2 million steps for the catalogue of 800 messages); GCC's
# limit is far higher. The room here leaves the catalogue space to grow.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set_source_files_properties(${l10n_out} PROPERTIES COMPILE_OPTIONS -fconstexpr-steps=33554432)
endif()
