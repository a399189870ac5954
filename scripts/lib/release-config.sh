# The release configuration, shared by the programs' build (scripts/build.sh) and the Debian
# package (scripts/package.sh), so that the tested programs are the packaged ones: a Release build
# with Debian's own compiler and linker flags (hardening: fortified functions, stack protector,
# full RELRO), as a Debian build of the package would use them, installed under /usr. Sourced;
# sets release_options, the CMake options that say it. dpkg-buildflags comes with build-essential.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
release_options=(
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    # Debian's optimisation level (-O2 in its flags), not CMake's -O3 for Release after it.
    -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    "-DCMAKE_SHARED_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
)
