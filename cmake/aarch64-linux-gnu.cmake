# Cross-compiling for 64-bit ARM (Raspberry Pi 4 and 5, other ARM computers) with Debian's
# g++-aarch64-linux-gnu; the programs built run here under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's libraries live under /usr/aarch64-linux-gnu; GoogleTest built for the target
# is added to the search with CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(DALMIRE_QEMU_AARCH64 qemu-aarch64)
if(DALMIRE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DALMIRE_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()

# The cross compiler does not find mold under the name it looks for; its own linker is used.
set(DALMIRE_MOLD OFF CACHE BOOL "" FORCE)
