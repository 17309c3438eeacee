# The Debian package: `cpack -G DEB` in a Release build makes halvorine_<version>_<arch>.deb from
# the install rules. Its version is the project's, the one the program reports.
set(CPACK_PACKAGE_NAME "${HALVORINE_PRODUCT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${HALVORINE_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${HALVORINE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${HALVORINE_SUMMARY}")
# Lines of at most 79 characters: that is how the package's extended description is shown.
set(CPACK_PACKAGE_DESCRIPTION
    "${HALVORINE_DISPLAY_NAME} shows one remote web application in a borderless desktop
window of fixed size, with a loading screen of its own and a way to try again
when the application cannot be reached. The application can close and minimise
the window and open links in the web browser.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HALVORINE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the libraries the binary links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The error panel's warning sign is a colour emoji, which a plain install draws as an empty box.
# Recommended rather than required: the program runs without it, apt installs recommendations by
# default, and a system set up without them may well have another emoji font (or want none).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
# Unpacked files are owned by root and carry 0644 / 0755 whatever the build tree had.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The package's time stamps: SOURCE_DATE_EPOCH, or the last commit's date (SourceDateEpoch.cmake).
configure_file("${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake.in"
               "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake")

include(CPack)
