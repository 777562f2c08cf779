# The QML type registration includes the headers of QML_ELEMENT classes by file name alone.
target_include_directories(App PRIVATE ${CMAKE_CURRENT_LIST_DIR})
