# The QML type registration names service headers by their file name alone.
target_include_directories(App PRIVATE ${CMAKE_CURRENT_LIST_DIR})
