# The desktop gateway's browser VNC client: noVNC at the version pinned by tools/novnc's
# lockfile, bundled into one ES module that App carries as a resource, with its SHA-384 digest
# compiled in so that the page can refuse a module that differs.
find_program(ZEVURAR_NPM npm REQUIRED)
set(ZEVURAR_NOVNC_DIR ${CMAKE_BINARY_DIR}/novnc)
set(ZEVURAR_NOVNC_MODULE ${ZEVURAR_NOVNC_DIR}/novnc-rfb.js)
set(ZEVURAR_NOVNC_DIGEST ${CMAKE_CURRENT_BINARY_DIR}/generated/desktop_client_module_digest.cpp)
add_custom_command(
  OUTPUT ${ZEVURAR_NOVNC_MODULE} ${ZEVURAR_NOVNC_DIGEST}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/tools/novnc -DWORK_DIR=${ZEVURAR_NOVNC_DIR}
          -DNPM=${ZEVURAR_NPM} -DOUTPUT=${ZEVURAR_NOVNC_MODULE} -DDIGEST_SOURCE=${ZEVURAR_NOVNC_DIGEST}
          -P ${CMAKE_SOURCE_DIR}/tools/novnc/bundle.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/novnc/package.json ${CMAKE_SOURCE_DIR}/tools/novnc/package-lock.json
          ${CMAKE_SOURCE_DIR}/tools/novnc/bundle.cmake
  COMMENT "Bundling the noVNC client of the desktop gateway"
  VERBATIM)
set_source_files_properties(${ZEVURAR_NOVNC_MODULE} ${ZEVURAR_NOVNC_DIGEST} PROPERTIES GENERATED TRUE)
target_sources(App PRIVATE ${ZEVURAR_NOVNC_DIGEST})
qt_add_resources(App desktop_client
  PREFIX /desktop-gateway
  BASE ${ZEVURAR_NOVNC_DIR}
  FILES ${ZEVURAR_NOVNC_MODULE})
