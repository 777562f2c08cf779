# The fonts the app carries: Inter for text and the Material icon font, taken from the Debian
# packages at build time into the library's resources, so the look does not depend on the
# fonts of the machine that runs it.
set(ZEVURAR_FONT_FILES
  /usr/share/fonts/opentype/inter/Inter-Regular.otf
  /usr/share/fonts/opentype/inter/Inter-Medium.otf
  /usr/share/fonts/opentype/inter/Inter-SemiBold.otf
  /usr/share/fonts/opentype/inter/Inter-Bold.otf
  /usr/share/fonts/opentype/inter/Inter-ExtraBold.otf
  /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
foreach(font IN LISTS ZEVURAR_FONT_FILES)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font} is missing: run scripts/setup (fonts-inter, fonts-material-design-icons-iconfont)")
  endif()
  get_filename_component(font_name ${font} NAME)
  set_source_files_properties(${font} PROPERTIES QT_RESOURCE_ALIAS ${font_name})
endforeach()
qt_add_resources(App zevurar_fonts PREFIX /Zevurar/fonts FILES ${ZEVURAR_FONT_FILES})
target_include_directories(App PRIVATE ${CMAKE_CURRENT_LIST_DIR})
