# The QML type registration includes the headers of QML_ELEMENT classes by file name alone,
# so every feature folder is an include folder of App's own.
file(GLOB ZEVURAR_SCREEN_FEATURES LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*)
foreach(feature IN LISTS ZEVURAR_SCREEN_FEATURES)
  if(IS_DIRECTORY ${feature})
    target_include_directories(App PRIVATE ${feature})
  endif()
endforeach()
