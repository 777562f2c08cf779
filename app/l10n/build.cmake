# The message catalogue is generated from the tables in this folder; the generated code lives
# only in the build folder. Adding a key means adding it to a table, nothing else.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

file(GLOB ZEVURAR_MESSAGE_TABLES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.messages)
list(SORT ZEVURAR_MESSAGE_TABLES)
set(ZEVURAR_L10N_OUT ${CMAKE_CURRENT_BINARY_DIR}/generated/localizations)
set(ZEVURAR_L10N_GENERATED
  ${ZEVURAR_L10N_OUT}/app_localizations.h ${ZEVURAR_L10N_OUT}/app_localizations.cpp
  ${ZEVURAR_L10N_OUT}/localization_scope.h ${ZEVURAR_L10N_OUT}/localization_scope.cpp)
foreach(language de en es fr it nl pl)
  list(APPEND ZEVURAR_L10N_GENERATED
    ${ZEVURAR_L10N_OUT}/app_localizations_${language}.h ${ZEVURAR_L10N_OUT}/app_localizations_${language}.cpp)
endforeach()

add_custom_command(
  OUTPUT ${ZEVURAR_L10N_GENERATED}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/generate_catalogue.py ${ZEVURAR_L10N_OUT}
          ${ZEVURAR_MESSAGE_TABLES}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/generate_catalogue.py ${ZEVURAR_MESSAGE_TABLES}
  COMMENT "Generating the message catalogue"
  VERBATIM)
target_sources(App PRIVATE ${ZEVURAR_L10N_GENERATED})
# moc must see the generated QML-facing header, so the catalogue exists before moc runs.
set_property(TARGET App APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${ZEVURAR_L10N_GENERATED})
# The QML type registration includes the QML-facing header by its bare name.
target_include_directories(App PRIVATE ${ZEVURAR_L10N_OUT})
# The screens' feature libraries include the catalogue too and build after it.
add_custom_target(zevurar_message_catalogue DEPENDS ${ZEVURAR_L10N_GENERATED})
