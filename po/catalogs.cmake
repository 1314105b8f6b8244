# The translation catalogs, compiled into the program: msgfmt (Debian's
# gettext) checks each po/<name>.po and compiles it to a .mo, and
# tools/embed_catalogs.cpp, built first, writes the .mo files' bytes and
# their lookup indexes into a source file of vellumo_core. The installed
# program needs neither gettext nor any file beside itself. Included from
# the top CMakeLists.txt once vellumo_core exists.
find_program(MSGFMT msgfmt)
if(NOT MSGFMT)
  message(FATAL_ERROR "msgfmt was not found, which compiles the translations: on Debian, apt-get install gettext")
endif()

# The tool compiles the catalog reader alone, without the library's
# sanitizer or fuzzing flags: it runs during the build.
add_executable(embed_catalogs ${CMAKE_SOURCE_DIR}/tools/embed_catalogs.cpp ${CMAKE_SOURCE_DIR}/src/text/catalog.cpp)
target_include_directories(embed_catalogs PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(embed_catalogs PRIVATE ${VELLUMO_WARNINGS})

file(GLOB VELLUMO_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
list(SORT VELLUMO_PO_FILES)
set(VELLUMO_MO_DIR ${CMAKE_BINARY_DIR}/po)
set(VELLUMO_CATALOG_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_catalogs_data.cpp)
set(mo_files "")
set(embed_arguments "")
foreach(po ${VELLUMO_PO_FILES})
  get_filename_component(name ${po} NAME_WE)
  set(mo ${VELLUMO_MO_DIR}/${name}.mo)
  # --check: the header, the plural forms and the printf formats of each
  # translation against its original; a catalog that fails stops the build.
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLUMO_MO_DIR}
    COMMAND ${MSGFMT} --check --output-file=${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling the catalog po/${name}.po"
    VERBATIM)
  list(APPEND mo_files ${mo})
  list(APPEND embed_arguments ${name}=${mo})
endforeach()

add_custom_command(OUTPUT ${VELLUMO_CATALOG_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND embed_catalogs ${VELLUMO_CATALOG_SOURCE} ${embed_arguments}
  DEPENDS embed_catalogs ${mo_files}
  COMMENT "Embedding the translation catalogs"
  VERBATIM)
target_sources(vellumo_core PRIVATE ${VELLUMO_CATALOG_SOURCE})
