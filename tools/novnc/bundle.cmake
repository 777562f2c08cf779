# Runs at build time: installs the pinned packages of the lockfile, bundles noVNC's RFB module
# into one ES module and writes its SHA-384 digest into a source of App.
#   -DSOURCE_DIR=<tools/novnc> -DWORK_DIR=<build folder> -DNPM=<npm> -DOUTPUT=<module> -DDIGEST_SOURCE=<.cpp>
foreach(file package.json package-lock.json)
  configure_file(${SOURCE_DIR}/${file} ${WORK_DIR}/${file} COPYONLY)
endforeach()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${WORK_DIR} (${status})")
endif()
execute_process(COMMAND ${WORK_DIR}/node_modules/.bin/esbuild
  node_modules/@novnc/novnc/lib/rfb.js --bundle --format=esm --platform=browser --target=es2020
  --minify --legal-comments=inline --outfile=${OUTPUT}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bundling the noVNC client failed (${status})")
endif()
file(SHA384 ${OUTPUT} digest)
file(WRITE ${DIGEST_SOURCE}.new
  "// Generated at build time from the bundled noVNC client; do not edit.\n"
  "#include \"services/remote/desktop_client_module.h\"\n"
  "const char* const kDesktopClientModuleSha384 = \"${digest}\";\n")
file(COPY_FILE ${DIGEST_SOURCE}.new ${DIGEST_SOURCE} ONLY_IF_DIFFERENT)
