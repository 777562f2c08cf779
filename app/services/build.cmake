# Domains that generate sources keep a build.cmake of their own.
file(GLOB ZEVURAR_SERVICE_FRAGMENTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/build.cmake)
list(SORT ZEVURAR_SERVICE_FRAGMENTS)
foreach(fragment IN LISTS ZEVURAR_SERVICE_FRAGMENTS)
  include(${fragment})
endforeach()
# Scripts and pages that services hand to bash, python or a browser are files of their own beside
# their code, where linters reach them, carried in the library's resources under
# :/Zevurar/scripts/<domain>/.
file(GLOB_RECURSE ZEVURAR_SERVICE_SCRIPTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.sh ${CMAKE_CURRENT_LIST_DIR}/*.py ${CMAKE_CURRENT_LIST_DIR}/*.js
  ${CMAKE_CURRENT_LIST_DIR}/*.css)
qt_add_resources(App zevurar_service_scripts PREFIX /Zevurar/scripts BASE ${CMAKE_CURRENT_LIST_DIR}
  FILES ${ZEVURAR_SERVICE_SCRIPTS})
