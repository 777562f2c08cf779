# Build-time configuration. Every key is a cache variable compiled into a generated source;
# a blank value or "not-configured" reads as unset, and reading an unset required key fails
# at that moment, never at build time.
set(ZEVURAR_CONFIG_KEYS
  HOMEPAGE_BASE_URL FRONTEND_URL CUSTOMER_FRONTEND_URL GIT_API_BASE_URL
  REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT CORVANA_VSCODE_VSIX_URL)
# Settings outside the key table: read only through their own accessors.
set(ZEVURAR_BUILD_SETTINGS
  BACKEND_BASE_URL SENTRY_DSN LEGACY_BACKEND_HOST LEGACY_BACKEND_HOST_TARGET REFUSED_BACKEND_HOSTS
  PRODUCT_GITLAB_HOST LEGACY_GITLAB_HOSTS
  OIDC_ISSUER OIDC_CLIENT_ID
  HOMEBREW_INSTALL_SCRIPT_URL HOMEBREW_INSTALLER_COMMIT HOMEBREW_INSTALLER_SHA256)
list(APPEND ZEVURAR_BUILD_SETTINGS
  REMOTE_DEVELOPMENT_LOCAL_GATEWAY_DOMAINS CODE_SERVER_IMAGE CODE_SERVER_IMAGE_DIGEST)

set(HOMEPAGE_BASE_URL "https://www.wendmark.com" CACHE STRING "Product homepage origin")
set(FRONTEND_URL "https://internal.dev.wendmark.com" CACHE STRING "Internal web app origin")
set(CUSTOMER_FRONTEND_URL "https://app.wendmark.com" CACHE STRING "Customer web app origin")
set(GIT_API_BASE_URL "https://gitlab.wendmark.com/api/v4" CACHE STRING "Platform GitLab API base")
set(REMOTE_DEVELOPMENT_GATEWAY_BASE_DOMAIN "gateway.wendmark.com" CACHE STRING "Workspace gateway domain")
set(REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT "3005" CACHE STRING "Local remote-development overview port")
set(CORVANA_VSCODE_VSIX_URL "" CACHE STRING "Editor extension package address (optional)")
set(BACKEND_BASE_URL "https://api.wendmark.com" CACHE STRING "Backend API origin")
set(SENTRY_DSN "not-configured" CACHE STRING "Error-reporting DSN; reporting is off when unset")
set(LEGACY_BACKEND_HOST "api.corvana.dev" CACHE STRING "Former API host of the product family")
set(LEGACY_BACKEND_HOST_TARGET "api.wendmark.com" CACHE STRING "API host that replaces the former one")
set(REFUSED_BACKEND_HOSTS "ostrova.io;www.ostrova.io;app.ostrova.io;api.ostrova.io" CACHE STRING
  "Hosts of the maker's former domain that a workspace context may not name")
set(PRODUCT_GITLAB_HOST "gitlab.wendmark.com" CACHE STRING "The product's GitLab host")
set(LEGACY_GITLAB_HOSTS "gitlab.corvana.dev" CACHE STRING "Legacy family GitLab hosts")
# The backend names the identity provider at sign-in; these fill in only what it leaves out.
set(OIDC_ISSUER "not-configured" CACHE STRING "OpenID Connect issuer whose discovery document names the endpoints")
set(OIDC_CLIENT_ID "not-configured" CACHE STRING "OpenID Connect client id of the desktop app")
# Downloads that install steps run or unpack: HTTPS, a pinned version, a pinned SHA-256. A
# step whose digest is blank refuses to download.
list(APPEND ZEVURAR_BUILD_SETTINGS
  ANDROID_SDK_DOWNLOAD_BASE_URL ANDROID_CMDLINE_TOOLS_MAC_ARCHIVE ANDROID_CMDLINE_TOOLS_MAC_SHA256
  ANDROID_CMDLINE_TOOLS_LINUX_ARCHIVE ANDROID_CMDLINE_TOOLS_LINUX_SHA256
  CODE_SERVER_DOWNLOAD_BASE_URL CODE_SERVER_VERSION CODE_SERVER_SHA256_MACOS_ARM64 CODE_SERVER_SHA256_MACOS_AMD64
  CODE_SERVER_SHA256_LINUX_AMD64 CODE_SERVER_SHA256_LINUX_ARM64)
set(ANDROID_SDK_DOWNLOAD_BASE_URL "https://dl.google.com" CACHE STRING "Android SDK download site")
set(ANDROID_CMDLINE_TOOLS_MAC_ARCHIVE "commandlinetools-mac-11076708_latest.zip" CACHE STRING
  "Android command line tools archive for macOS")
set(ANDROID_CMDLINE_TOOLS_MAC_SHA256 "7bc5c72ba0275c80a8f19684fb92793b83a6b5c94d4d179fc5988930282d7e64" CACHE STRING
  "SHA-256 of the macOS command line tools archive")
set(ANDROID_CMDLINE_TOOLS_LINUX_ARCHIVE "commandlinetools-linux-11076708_latest.zip" CACHE STRING
  "Android command line tools archive for Linux")
set(ANDROID_CMDLINE_TOOLS_LINUX_SHA256 "2d2d50857e4eb553af5a6dc3ad507a17adf43d115264b1afc116f95c92e5e258" CACHE STRING
  "SHA-256 of the Linux command line tools archive")
set(CODE_SERVER_DOWNLOAD_BASE_URL "https://github.com/coder/code-server/releases/download" CACHE STRING
  "Release downloads of code-server")
set(CODE_SERVER_VERSION "4.96.4" CACHE STRING "code-server version the install step installs")
set(CODE_SERVER_SHA256_MACOS_ARM64 "" CACHE STRING "SHA-256 of code-server's macos-arm64 archive")
set(CODE_SERVER_SHA256_MACOS_AMD64 "" CACHE STRING "SHA-256 of code-server's macos-amd64 archive")
set(CODE_SERVER_SHA256_LINUX_AMD64 "" CACHE STRING "SHA-256 of code-server's linux-amd64 archive")
set(CODE_SERVER_SHA256_LINUX_ARM64 "" CACHE STRING "SHA-256 of code-server's linux-arm64 archive")

# Remote development: the gateway domains of the platform's own local set-up (served on
# REMOTE_DEVELOPMENT_GATEWAY_LOCAL_PORT), and the code-server image of one-off extension
# commands. A digest ("sha256:<64 hex>") pins the image, so a changed tag is never run.
set(REMOTE_DEVELOPMENT_LOCAL_GATEWAY_DOMAINS "gateway.localhost;lvh.me" CACHE STRING
  "Local-development gateway domains, separated by ;")
set(CODE_SERVER_IMAGE "codercom/code-server:latest" CACHE STRING "code-server image of one-off Docker commands")
set(CODE_SERVER_IMAGE_DIGEST "" CACHE STRING "Digest (sha256:...) that pins CODE_SERVER_IMAGE")

# The Homebrew installer the app downloads and runs by itself: a revision of Homebrew/install and
# the SHA-256 of its install.sh, set together when the release is built; unset, the app never
# runs a downloaded installer and the user installs Homebrew by hand. The manual command shown
# in Terminal names the published address.
set(HOMEBREW_INSTALL_SCRIPT_URL "https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh" CACHE STRING
  "Published Homebrew install script for the manual Terminal command")
set(HOMEBREW_INSTALLER_COMMIT "not-configured" CACHE STRING "Homebrew/install revision the app runs by itself")
set(HOMEBREW_INSTALLER_SHA256 "not-configured" CACHE STRING "SHA-256 of install.sh at HOMEBREW_INSTALLER_COMMIT")

function(zevurar_cpp_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(ZEVURAR_CONFIG_ROWS "")
foreach(key IN LISTS ZEVURAR_CONFIG_KEYS ZEVURAR_BUILD_SETTINGS)
  zevurar_cpp_string(value "${${key}}")
  string(APPEND ZEVURAR_CONFIG_ROWS "    {QStringLiteral(\"${key}\"), QStringLiteral(${value})},\n")
endforeach()
set(ZEVURAR_CONFIG_KEY_ROWS "")
foreach(key IN LISTS ZEVURAR_CONFIG_KEYS)
  string(APPEND ZEVURAR_CONFIG_KEY_ROWS "    QStringLiteral(\"${key}\"),\n")
endforeach()
zevurar_cpp_string(ZEVURAR_VERSION_LITERAL "${PROJECT_VERSION}")
zevurar_cpp_string(ZEVURAR_BUILD_NUMBER_LITERAL "${ZEVURAR_BUILD_NUMBER}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/compiled_values.cpp.in
  ${CMAKE_CURRENT_BINARY_DIR}/generated/compiled_values.cpp @ONLY)
target_sources(App PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/compiled_values.cpp)
