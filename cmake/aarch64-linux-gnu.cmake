# Cross-builds for 64-bit Arm Linux with Debian's cross compiler and the arm64 packages of the
# libraries (multiarch: /usr/lib/aarch64-linux-gnu beside this machine's own). Programs built
# here run under qemu-user: the tests, and JUCE's LV2 helper that writes the bundle's metadata.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# Libraries and their pkg-config files for the target only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# JUCE's CMake package carries tools that run during the build (juceaide), so it is the one
# built for this machine.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE quillomere_build_multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(JUCE_DIR /usr/lib/${quillomere_build_multiarch}/cmake/JUCE-7.0.5 CACHE PATH
    "JUCE's CMake package for the build machine")

# Debian's cross compiler leaves out the multiarch header folder, where the arm64 packages keep
# their architecture's own headers (libjpeg's jconfig.h).
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include/aarch64-linux-gnu")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include/aarch64-linux-gnu")
